#include "sourcerows.h"

#include "delimitedtext.h"

#include "geo/geomoduleloader.h"

#include <QFile>
#include <QFileInfo>

#include <sys/mman.h>
#include <unistd.h>

namespace vm {

namespace {

class TTextRows : public TSourceRows {
public:
    explicit TTextRows(const QString& fileName) : TSourceRows(fileName), file_(fileName) {
        if (!file_.open(QIODevice::ReadOnly))
            throw EImportError(
                QStringLiteral("No se puede abrir %1: %2").arg(fileName, file_.errorString()));
        // Mapped, the pages of a large file are read as needed and given
        // back under memory pressure; a file that cannot be mapped is read.
        if (file_.size() > 0) {
            if ((map_ = file_.map(0, file_.size())))
                view_ = QByteArrayView(reinterpret_cast<const char*>(map_), file_.size());
            else {
                bytes_ = file_.readAll();
                view_ = bytes_;
            }
        }
        const QString name = QFileInfo(fileName).fileName();
        text_ = map_ ? std::make_unique<TDelimitedText>(view_, name, MappedEncoding())
                     : std::make_unique<TDelimitedText>(view_, name);
        text_->SetSeparator(text_->DetectSeparator());
    }

    bool Next(QStringList& fields, qint64& line) override {
        try {
            const bool more = text_->Next(fields, line);
            ReleaseReadPages();
            return more;
        } catch (const ETextTableError& e) {
            throw EImportError(e.message());
        }
    }
    void Rewind() override {
        text_->Rewind();
        released_ = 0;
    }
    double Progress() const override {
        return text_->Size() ? double(text_->Position()) / double(text_->Size()) : 1.0;
    }
    QString Form() const override {
        const QChar s = text_->Separator();
        const QString name =
            s == u'\t' ? QStringLiteral("tabulador") : QStringLiteral("'%1'").arg(s);
        return QStringLiteral("texto separado por %1, %2").arg(name, text_->EncodingName());
    }

private:
    // The rows are read once, front to back, and copied as they are read:
    // the mapped pages behind the reader are given back every few
    // megabytes, so a national file costs the memory of a window of it.
    // Touched again (a rewind), they are read back from the page cache.
    static constexpr qsizetype kWindow = 4 << 20;

    void ReleaseReadPages() {
        if (!map_ || text_->Position() - released_ < 2 * kWindow) return;
        ReleaseUpTo(text_->Position() - kWindow);
    }
    void ReleaseUpTo(qsizetype end) {
        const qsizetype page = qsizetype(sysconf(_SC_PAGESIZE));
        const qsizetype upTo = end / page * page;
        if (upTo > released_ &&
            madvise(map_ + released_, size_t(upTo - released_), MADV_DONTNEED) == 0)
            released_ = upTo;
    }

    // The encoding is a property of the whole file (one Latin-1 byte on the
    // last line decides it), so the file is checked in pieces ending at a
    // line end, each given back once checked.
    TTextEncoding MappedEncoding() {
        if (view_.startsWith("\xEF\xBB\xBF")) return TTextEncoding::Utf8Bom;
        TTextEncoding encoding = TTextEncoding::Utf8;
        for (qsizetype from = 0; from < view_.size();) {
            qsizetype to = view_.indexOf('\n', std::min(view_.size() - 1, from + kWindow));
            to = to < 0 ? view_.size() : to + 1;
            if (!TDelimitedText::IsUtf8(view_.sliced(from, to - from))) {
                encoding = TTextEncoding::Latin1;
                break;
            }
            from = to;
            ReleaseUpTo(from);
        }
        ReleaseUpTo(view_.size());
        released_ = 0;
        return encoding;
    }

    QFile file_;
    uchar* map_ = nullptr;
    qsizetype released_ = 0;
    QByteArray bytes_;
    QByteArrayView view_;
    std::unique_ptr<TDelimitedText> text_;
};

} // namespace

std::unique_ptr<TSourceRows> OpenSourceRows(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.exists()) throw EImportError(QStringLiteral("No existe el archivo %1").arg(fileName));
    const QString ext = info.suffix().toLower();
    if (ext == QLatin1String("xlsx") || ext == QLatin1String("xls") || ext == QLatin1String("ods"))
        return GeoModule().OpenOgrRows(fileName, false);
    if (ext == QLatin1String("dbf")) return GeoModule().OpenOgrRows(fileName, true);
    return std::make_unique<TTextRows>(fileName);
}

} // namespace vm
