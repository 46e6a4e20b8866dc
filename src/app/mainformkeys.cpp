// The main window from the keyboard: its tab order by regions, F6 between
// the regions, Ctrl+W to close the page shown, and the names a screen
// reader gives the controls that show only a picture.

#include "mainform.h"

#include "placesearchbox.h"
#include "window/focusregions.h"
#include "window/infotableform.h"

#include <QShortcut>
#include <QToolButton>

namespace vm {

void TTarveloMainForm::CreateKeys() {
    titleButton_->setAccessibleName(QStringLiteral("Configuración"));
    placeSearch_->setAccessibleName(QStringLiteral("Buscar lugar"));
    sFrBarMainMenu_->setAccessibleName(QStringLiteral("Elecciones por año"));
    sPageCtlContainer_->tabBar()->setAccessibleName(QStringLiteral("Páginas"));
    const std::pair<QKeySequence, int> regionKeys[] = {
        {QKeySequence(Qt::Key_F6), 1},
        {QKeySequence(Qt::SHIFT | Qt::Key_F6), -1},
    };
    for (const auto& [key, step] : regionKeys) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this,
                [this, step = step] { StepRegion(KeyboardRegions(), step); });
    }
    for (const QKeySequence& key :
         {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_F4)}) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, [this] { CloseActivePage(); });
    }
}

QList<QWidget*> TTarveloMainForm::KeyboardRegions() const {
    QList<QWidget*> regions{sFrBarMainMenu_, placeSearch_->parentWidget(),
                            sPageCtlContainer_->tabBar()};
    if (TInfoTableForm* results = ActiveResults())
        regions << results->KeyboardRegions();
    else if (QWidget* page = sPageCtlContainer_->ActivePage())
        regions << page;
    return regions;
}

bool TTarveloMainForm::focusNextPrevChild(bool next) {
    return StepFocus(KeyboardRegions(), next) || QMainWindow::focusNextPrevChild(next);
}

// The focus goes to the tab of the page that comes to the front.
bool TTarveloMainForm::CloseActivePage() {
    const int active = sPageCtlContainer_->currentIndex();
    if (active < 0 || !sPageCtlContainer_->PageClosable(active)) return false;
    ClosePage(active);
    sPageCtlContainer_->tabBar()->setFocus(Qt::ShortcutFocusReason);
    return true;
}

} // namespace vm
