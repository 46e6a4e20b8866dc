#include "application.h"

#include "core/errors.h"

#include <QMessageBox>

namespace vm {

TAtlasApplication::TAtlasApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Velmarin"));
    setApplicationVersion(QStringLiteral(VELMARIN_VERSION));
}

bool TAtlasApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& e) {
        ShowError(e.message());
    }
    return false;
}

void TAtlasApplication::ShowError(const QString& message) {
    QString text = message;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    QMessageBox::critical(nullptr, QStringLiteral("Velmarin"), text);
}

} // namespace vm
