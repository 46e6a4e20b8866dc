#include "desktoptable.h"

#include "core/inputfile.h"
#include "core/stream.h"
#include "dbasereader.h"
#include "paradoxreader.h"

#include <QFile>
#include <QFileInfo>

namespace vm {
namespace {

QByteArray readWholeFile(const QString& fileName) {
    CheckInputFile(fileName, kMaxTableFileSize);
    TFileStream file(fileName, TFileMode::fmOpenRead);
    return file.ReadAll();
}

// The .cpg file beside a dBase table, in either letter case; empty if none.
QByteArray readCpg(const QString& fileName) {
    const QFileInfo info(fileName);
    for (const char* ext : {".cpg", ".CPG"}) {
        const QString name = info.path() + u'/' + info.completeBaseName() + QLatin1String(ext);
        if (QFile::exists(name)) return readWholeFile(name).left(64);
    }
    return {};
}

} // namespace

std::shared_ptr<TRecordStore> ReadDesktopTable(const QString& fileName, QStringList* notes) {
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("dbf"))
        return TDBaseReader(readWholeFile(fileName), readCpg(fileName), fileName).Read(notes);
    if (ext == QLatin1String("db"))
        return TParadoxReader(readWholeFile(fileName), fileName).Read(notes);
    throw EDesktopTableError(
        QStringLiteral("\"%1\" is neither a dBase (.dbf) nor a Paradox (.db) table")
            .arg(QFileInfo(fileName).fileName()));
}

void ImportDesktopTable(TClientDataSet& target, const QString& fileName, QStringList* notes) {
    QStringList readNotes;
    auto records = ReadDesktopTable(fileName, &readNotes);
    // Opening can still fail on the dataset's own settings (a filter naming
    // a field the new table lacks); the previous records then come back.
    auto previous = target.Active() ? target.Records() : nullptr;
    target.Close();
    target.FieldDefs().clear();
    try {
        target.OpenOn(std::move(records));
    } catch (...) {
        if (previous) target.OpenOn(std::move(previous));
        throw;
    }
    if (notes) *notes += readNotes;
}

} // namespace vm
