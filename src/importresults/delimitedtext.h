// TDelimitedText: the rows of a plain-text table as electoral bodies publish
// them: a separator of '|', ',', ';' or tab, fields that may be quoted (a
// doubled quote inside stands for one), lines ended by LF or CRLF, text in
// UTF-8 (with or without a byte-order mark) or, when the bytes are not valid
// UTF-8, in Latin-1 (read as Windows-1252, its superset).
//
// The reader walks a byte buffer it does not own (a mapped file) and decodes
// one line at a time, so a national file is never held twice in memory.
// Lines before the header (a time stamp, a summary) are ordinary rows here:
// the caller decides which row is the header.
//
// Failure: a quoted field still open at the end of the file throws
// ETextTableError naming the line where it began.  Nothing else fails: any
// byte sequence gives rows.
#pragma once

#include "core/errors.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace vm {

class ETextTableError : public Exception {
public:
    using Exception::Exception;
};

enum class TTextEncoding { Utf8, Utf8Bom, Latin1 };

class TDelimitedText {
public:
    // `data` must outlive the reader; `fileName` names the file in messages.
    // The encoding is found from the whole of `data`, or given by a caller
    // that found it piece by piece (IsUtf8 over pieces that end at a line).
    TDelimitedText(QByteArrayView data, const QString& fileName);
    TDelimitedText(QByteArrayView data, const QString& fileName, TTextEncoding encoding);

    // Whether the bytes are well-formed UTF-8.
    static bool IsUtf8(QByteArrayView bytes);

    TTextEncoding Encoding() const { return encoding_; }
    QString EncodingName() const;
    QChar Separator() const { return separator_; }
    void SetSeparator(QChar separator) { separator_ = separator; }
    // The separator among '|', tab, ';' and ',' that splits the first lines
    // into the most fields (the first of those in that order on a tie).
    QChar DetectSeparator(int lines = 30) const;

    // Back to the first row.
    void Rewind();
    // The next row and the (1-based) line it starts on; false at the end.
    // Empty lines are skipped.
    bool Next(QStringList& fields, qint64& line);
    // Where the reader stands, for progress.
    qsizetype Position() const { return pos_; }
    qsizetype Size() const { return data_.size(); }

private:
    QString Decode(const char* bytes, qsizetype size) const;
    void Split(QByteArrayView record, QStringList& fields) const;

    QByteArrayView data_;
    QString fileName_;
    TTextEncoding encoding_ = TTextEncoding::Utf8;
    qsizetype start_ = 0; // first byte after a byte-order mark
    qsizetype pos_ = 0;
    qint64 line_ = 1;
    QChar separator_ = u'|';
};

} // namespace vm
