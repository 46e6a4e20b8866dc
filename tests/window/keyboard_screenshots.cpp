// Not a test: takes the README's pictures of the keyboard focus
// (docs/screenshots/keyboard_*.png) on the shipped data, driving the main
// window with keys only: the 2011 section of the side menu opened and its
// governor election focused; then that election's margin map with the
// municipalities shown and Xalitzoyan reached by Tab, its panel open; then
// F6 into that panel, on the second bar of its chart.  Run it under a real
// X server (xvfb-run) or offscreen.

#include "app/mainform.h"
#include "data/clientdatasetfactory.h"
#include "window/applicationidle.h"
#include "window/infotableform.h"
#include "window/maptab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace vm;

namespace {

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    QCoreApplication::processEvents();
}

QString focusText() {
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    return button ? button->text() : QString();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    ClientDatasetFactory().SetFolder(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/db"));
    TMainFormPaths paths{QStringLiteral(VELMARIN_SHIPPED_ATLAS "/config.xml"),
                         dir.filePath(QStringLiteral("kertalis.ini")),
                         dir.filePath(QStringLiteral("skins")),
                         QStringLiteral(VELMARIN_SHIPPED_SHAPES), true};
    TTarveloMainForm form(paths);
    form.sFrBarMainMenu()->SetAnimation(false);
    form.resize(1280, 760);
    form.show();
    QApplication::setActiveWindow(&form);
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    // Without a window manager the server never activates the window.
    (void)QTest::qWaitForWindowActive(&form, 1000);
    QApplication::setActiveWindow(&form);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2011"));
    press(Qt::Key_Return);
    for (int i = 0; i < 6 && !focusText().startsWith(QStringLiteral("Gobernador")); ++i)
        press(Qt::Key_Down);
    QTest::qWait(200);
    const QString folder = QStringLiteral(VELMARIN_SOURCE_DIR "/docs/screenshots/");
    bool saved = form.grab().save(folder + QStringLiteral("keyboard_side_menu.png"));

    press(Qt::Key_Return);
    TInfoTableForm* results = form.ActiveResults();
    if (!results) return 1;
    while (!TApplicationIdle::Instance().RunTurn()) {
    }
    press(Qt::Key_Right);
    press(Qt::Key_6, Qt::ControlModifier);
    press(Qt::Key_M, Qt::ControlModifier);
    press(Qt::Key_F6);
    press(Qt::Key_F6);
    TMapTab& tab = *results->MapTab();
    for (int i = 0; i < 400 && !(QApplication::focusWidget() == tab.img32Cartografia &&
                                 tab.FocusedPlace().Key == 59);
         ++i)
        press(Qt::Key_Tab);
    QTest::qWait(200);
    saved = form.grab().save(folder + QStringLiteral("keyboard_map_place.png")) && saved;
    // F6 into the place's panel, on the second bar of its chart.
    press(Qt::Key_F6);
    press(Qt::Key_Right);
    QTest::qWait(200);
    saved = form.grab().save(folder + QStringLiteral("keyboard_panel_bar.png")) && saved;
    std::printf("%s\n", saved ? "saved" : "not saved");
    return saved ? 0 : 1;
}
