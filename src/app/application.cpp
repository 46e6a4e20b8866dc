#include "application.h"

#include "core/errors.h"
#include "data/superclientdataset.h"

#include <QLibraryInfo>
#include <QMessageBox>

namespace vm {

TAtlasApplication::TAtlasApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Velmarin"));
    setApplicationVersion(QStringLiteral(VELMARIN_VERSION));
    InstallQtTranslations();
    // Loading a table or editing its structure shows the hourglass.
    TSuperClientDataSet::SetBusyIndicator([](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
}

TAtlasApplication::~TAtlasApplication() {
    TSuperClientDataSet::SetBusyIndicator(nullptr);
}

// The atlas speaks Spanish; Qt's own dialogs should too.  The texts come
// from the system's Qt translations, which may be absent.
void TAtlasApplication::InstallQtTranslations() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (qtTranslator_.load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                           folder))
        qtTranslated_ = installTranslator(&qtTranslator_);
}

bool TAtlasApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& e) {
        ShowError(e.message());
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()));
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
