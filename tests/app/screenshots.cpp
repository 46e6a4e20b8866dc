// Pictures of the running atlas for the README, taken on the offscreen
// platform:
//   velmarin_screenshots OUTPUT-FOLDER [CONFIG.XML]
// writes splash.png, main-window.png (the presentation page with the
// newest year section open) and side-menu-extraordinary.png (the section of
// the first year headed by an extraordinary election, open).  Without a
// catalogue it uses a sample one.
#include "smallcatalogue.h"

#include "app/application.h"
#include "app/formsplash.h"
#include "app/framebar.h"
#include "app/mainform.h"

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Rows need not come in year order, because the side menu sorts its sections newest first. The
// loop in main pictures the first section whose caption says Extraordinaria.
const std::vector<vm::test::TCatalogueRow> kSample = {
    {40, 2012, "FOP", 1, "Presidente", "Computos distritales federales"},
    {41, 2012, "FOS", 2, "Senadores", "Computos distritales federales"},
    {42, 2012, "FOD", 3, "Diputados Federales", "Computos distritales federales"},
    {43, 2012, "LOD", 4, "Diputados Locales", "Computos distritales locales"},
    {44, 2012, "LOA", 5, "Ayuntamientos", "Computos municipales"},
    {38, 2011, "LOG", 1, "Gobernador", "Computos distritales locales"},
    {39, 2011, "LEA", 2, "Ayuntamiento extraordinario", "Computos municipales"},
    {35, 2009, "FOD", 1, "Diputados Federales", "Computos distritales federales"},
    {34, 2008, "LEA", 1, "Ayuntamientos extraordinarios", "Computos municipales"},
    {36, 2009, "LOD", 2, "Diputados Locales", "Computos distritales locales"},
    {37, 2009, "LOA", 3, "Ayuntamientos", "Computos municipales"},
    {30, 2006, "FOP", 1, "Presidente", "Computos distritales federales"},
    {25, 2005, "LOG", 1, "Gobernador", "Computos distritales locales"},
    {1, 1977, "LOD", 1, "Diputados Locales", "Actas de los consejos distritales"},
};

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform is set only when no platform is chosen, and before the application
    // object exists, which is when the platform is picked.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vm::TAtlasApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmarin_screenshots OUTPUT-FOLDER [CONFIG.XML]\n");
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The temporary folder holds the sample catalogue and the settings file, and it is removed
    // when main returns.
    QTemporaryDir work;
    QString config = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // An empty second argument also falls back to the sample.
    if (config.isEmpty()) {
        config = work.filePath(QStringLiteral("config.xml"));
        vm::test::WriteCatalogue(config, kSample);
    }

    // Execute plays the whole fade before it returns, so the grab shows the finished splash. The
    // splash is deleted right after the grab.
    auto* splash = new vm::TFormSplash;
    splash->Execute();
    const bool splashSaved = splash->grab().save(out.filePath(QStringLiteral("splash.png")));
    delete splash;

    vm::TTarveloMainForm form(
        {config, work.filePath(QStringLiteral("kertalis.ini")), {}, {}, false});
    form.resize(1100, 660);
    // With animation off, OpenItem opens the section at once. The wait below lets pending layout
    // and paint events run before the grab.
    form.sFrBarMainMenu()->SetAnimation(false);
    form.show();
    form.sFrBarMainMenu()->OpenItem(form.sFrBarMainMenu()->Item(0), true);
    QTest::qWait(200);
    const bool formSaved = form.grab().save(out.filePath(QStringLiteral("main-window.png")));

    vm::TFrameBar& bar = *form.sFrBarMainMenu();
    bool menuSaved = false;
    // ensureWidgetVisible scrolls the bar to the chosen section, since it may lie below the
    // window's height.
    for (int i = 0; i < bar.Count(); ++i) {
        if (!bar.Item(i)->Caption().contains(QStringLiteral("Extraordinaria"))) continue;
        bar.OpenItem(bar.Item(i), true);
        bar.ensureWidgetVisible(bar.Item(i));
        QTest::qWait(200);
        menuSaved = form.grab().save(out.filePath(QStringLiteral("side-menu-extraordinary.png")));
        break;
    }
    // A picture that was not saved, including when no section is extraordinary, makes the exit
    // status 1.
    return splashSaved && formSaved && menuSaved ? 0 : 1;
}
