/*
 * Reads a delimited text file held in memory as a byte view, one record at a time. Construction
 * picks the decoding (UTF-8 after a byte order mark, UTF-8 when every byte sequence is well
 * formed, otherwise Latin-1) and the start position past any mark. Records end at a newline
 * outside double quotes, so a quoted field may span lines; Next keeps pos_ and the physical line
 * counter line_ in step, and Rewind returns both to the start. Split cuts a record at the stored
 * separator, removes quoting and decodes each field on its own.
 */
#include "delimitedtext.h"

#include "core/codepage.h"

#include <QStringDecoder>

namespace vm {

namespace {

// The candidates in order of preference: DetectSeparator keeps the earlier one on a tie.
constexpr char kSeparators[] = {'|', '\t', ';', ','};

} // namespace

// Overlong forms and surrogates are let through: they only matter for
// choosing the decoder.
bool TDelimitedText::IsUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    // An empty view counts as UTF-8. Latin-1 "é" (0xE9) announces two continuation bytes, and
    // fails as soon as the next byte is ASCII or data runs out.
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        int follow = c < 0x80             ? 0
                     : (c & 0xE0) == 0xC0 ? 1
                     : (c & 0xF0) == 0xE0 ? 2
                     : (c & 0xF8) == 0xF0 ? 3
                                          : -1;
        if (follow < 0) return false;
        // A lead byte whose continuation bytes would run past the end marks a cut-off sequence and
        // rejects the whole text.
        if (i + follow >= n && follow > 0) return false;
        for (int k = 1; k <= follow; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += follow + 1;
    }
    return true;
}

namespace {

// The end of the record starting at `pos`: the line end outside quotes.
// `open` tells whether a quote was left open at the end of the data.
qsizetype recordEnd(QByteArrayView data, qsizetype pos, bool& open, qint64& lines) {
    bool quoted = false;
    const qsizetype n = data.size();
    // Each quote toggles the state, so a doubled quote inside a field leaves it unchanged;
    // newlines inside quotes add to `lines` but do not end the record.
    for (qsizetype i = pos; i < n; ++i) {
        const char c = data[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == '\n') {
            if (!quoted) {
                open = false;
                return i;
            }
            ++lines;
        }
    }
    open = quoted;
    // Without a newline the record runs to the end of the data, and `open` then tells whether a
    // quote was left unclosed.
    return n;
}

} // namespace

TDelimitedText::TDelimitedText(QByteArrayView data, const QString& fileName)
    : data_(data), fileName_(fileName) {
    if (data_.startsWith("\xEF\xBB\xBF")) {
        encoding_ = TTextEncoding::Utf8Bom;
        start_ = 3;
    } else {
        // Without a byte order mark the whole view is scanned before the first record is read.
        encoding_ = IsUtf8(data_) ? TTextEncoding::Utf8 : TTextEncoding::Latin1;
    }
    pos_ = start_;
}

TDelimitedText::TDelimitedText(QByteArrayView data, const QString& fileName, TTextEncoding encoding)
    : data_(data), fileName_(fileName), encoding_(encoding) {
    // With Utf8Bom given, three bytes are skipped without checking what they are.
    if (encoding_ == TTextEncoding::Utf8Bom) start_ = 3;
    pos_ = start_;
}

QString TDelimitedText::EncodingName() const {
    switch (encoding_) {
    case TTextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TTextEncoding::Utf8Bom:
        return QStringLiteral("UTF-8 con BOM");
    case TTextEncoding::Latin1:
        return QStringLiteral("Latin-1");
    }
    return {};
}

// Scores each candidate by the largest count of unquoted occurrences in any one of the first
// `lines` records, blank ones included. A strictly greater score is needed to replace the current
// choice, so the header "A;B,C" gives ';' and data with no candidate at all gives '|'.
QChar TDelimitedText::DetectSeparator(int lines) const {
    qsizetype best = 0;
    char chosen = '|';
    for (char separator : kSeparators) {
        qsizetype most = 0;
        qsizetype pos = start_;
        for (int l = 0; l < lines && pos < data_.size(); ++l) {
            bool open = false;
            qint64 ignored = 0;
            const qsizetype end = recordEnd(data_, pos, open, ignored);
            qsizetype count = 0;
            bool quoted = false;
            for (qsizetype i = pos; i < end; ++i) {
                if (data_[i] == '"')
                    quoted = !quoted;
                else if (data_[i] == separator && !quoted)
                    ++count;
            }
            most = std::max(most, count);
            pos = end + 1;
        }
        if (most > best) {
            best = most;
            chosen = separator;
        }
    }
    return QChar::fromLatin1(chosen);
}

void TDelimitedText::Rewind() {
    pos_ = start_;
    line_ = 1;
}

bool TDelimitedText::Next(QStringList& fields, qint64& line) {
    while (pos_ < data_.size()) {
        bool open = false;
        qint64 extraLines = 0;
        const qsizetype end = recordEnd(data_, pos_, open, extraLines);
        if (open)
            throw ETextTableError(
                QStringLiteral("%1, línea %2: un campo entre comillas no se cierra antes del "
                               "fin del archivo (¿archivo cortado?)")
                    .arg(fileName_)
                    .arg(line_));
        QByteArrayView record = data_.sliced(pos_, end - pos_);
        // Strips the CR of a CRLF line end so that it does not stick to the last field.
        if (record.endsWith('\r')) record.chop(1);
        line = line_;
        line_ += 1 + extraLines;
        pos_ = end + 1;
        // Records that are empty or only white space are skipped, but still counted in the line
        // numbers.
        if (record.trimmed().isEmpty()) continue;
        Split(record, fields);
        return true;
    }
    return false;
}

// Latin-1 files go through FromWindows1252 and the rest through UTF-8; fields are decoded one at a
// time, after quoting is removed.
QString TDelimitedText::Decode(const char* bytes, qsizetype size) const {
    if (encoding_ == TTextEncoding::Latin1) return FromWindows1252(bytes, size);
    return QString::fromUtf8(bytes, size);
}

void TDelimitedText::Split(QByteArrayView record, QStringList& fields) const {
    fields.clear();
    const char separator = char(separator_.unicode());
    QByteArray unquoted;
    qsizetype i = 0;
    const qsizetype n = record.size();
    while (true) {
        // Only a quote at the very start of a field opens quoting; a quote anywhere else in an
        // unquoted field is kept as text.
        if (i < n && record[i] == '"') {
            // A quoted field: up to the closing quote, "" standing for one.
            unquoted.clear();
            ++i;
            while (i < n) {
                if (record[i] == '"') {
                    if (i + 1 < n && record[i + 1] == '"') {
                        unquoted.append('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                unquoted.append(record[i++]);
            }
            // Text after the closing quote belongs to the same field.
            while (i < n && record[i] != separator)
                unquoted.append(record[i++]);
            fields.append(Decode(unquoted.constData(), unquoted.size()));
        } else {
            qsizetype j = i;
            while (j < n && record[j] != separator)
                ++j;
            fields.append(Decode(record.data() + i, j - i));
            i = j;
        }
        // A separator at the end of a record adds a final empty field: "a,b," gives "a", "b" and
        // "".
        if (i >= n) break;
        ++i; // the separator
    }
}

} // namespace vm
