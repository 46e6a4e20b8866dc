#include "desktoptable.h"

#include <QFileInfo>

namespace vm {

std::shared_ptr<TRecordStore> ReadDesktopTable(const QString& fileName, QStringList*) {
    throw EDesktopTableError(
        QStringLiteral("Cannot read table \"%1\": desktop tables are not supported yet")
            .arg(QFileInfo(fileName).fileName()));
}

void ImportDesktopTable(TClientDataSet& target, const QString& fileName, QStringList* notes) {
    target.OpenOn(ReadDesktopTable(fileName, notes));
}

} // namespace vm
