// The main window on another atlas: opening it closes the pages of the one
// before, builds the side menu again and shows the new name; a bad atlas is
// reported and the open one stays.

#include "../atlas/atlascopy.h"

#include "app/framebar.h"
#include "app/mainform.h"
#include "atlas/atlasloader.h"
#include "data/atlas.h"
#include "docs/decbrowser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#if defined(VELMARIN_SHIPPED_ATLAS) && defined(VELMARIN_SHIPPED_SHAPEFILES)

using namespace vm;

namespace {

// Closes the message box the next bad atlas brings up, keeping its text.
void closeNextMessage(QString& text) {
    QTimer::singleShot(0, [&text] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
}

TEST(AtlasWindow, OpensAnotherAtlasAndRefusesABadOne) {
    QTemporaryDir dir;
    const QString second = dir.filePath("nueva");
    ASSERT_TRUE(test::MakeSecondAtlas(second, "Nueva Tlalquen", 1));
    const QString shipped = QStringLiteral(VELMARIN_SHIPPED_ATLAS);
    OpenAtlas(shipped);

    TMainFormPaths paths;
    paths.ini = dir.filePath("kertalis.ini");
    paths.withShapes = true;
    TTarveloMainForm form(paths);
    form.show();
    EXPECT_TRUE(form.windowTitle().contains("Quenvaro"));
    // The shipped pages show the atlas's own credits and source notes.
    const QString page = form.findChild<TDecBrowser*>()->toPlainText();
    EXPECT_TRUE(page.contains(TAtlas::Current().Credits())) << page.toStdString();
    EXPECT_TRUE(page.contains(TAtlas::Current().Sources().left(40)));
    const int years = form.sFrBarMainMenu()->Count();

    ASSERT_TRUE(form.OpenAtlasFolder(second));
    EXPECT_EQ(form.windowTitle(), "Velmarin - Nueva Tlalquen, 1977-2012");
    EXPECT_EQ(TAtlas::Current().Name(), "Nueva Tlalquen");
    EXPECT_LE(form.sFrBarMainMenu()->Count(), years);
    EXPECT_EQ(form.sPageCtlContainer()->count(), 1); // the presentation page
    EXPECT_EQ(form.RecentAtlases().value(0), QDir(second).absolutePath());

    // A bad atlas: its message names the file, and the atlas open stays.
    const QString bad = dir.filePath("mala");
    QDir().mkpath(bad);
    QString message;
    closeNextMessage(message);
    EXPECT_FALSE(form.OpenAtlasFolder(bad));
    EXPECT_TRUE(message.contains("atlas.json")) << message.toStdString();
    EXPECT_EQ(TAtlas::Current().Name(), "Nueva Tlalquen");
    EXPECT_EQ(form.windowTitle(), "Velmarin - Nueva Tlalquen, 1977-2012");

    ASSERT_TRUE(form.OpenAtlasFolder(shipped));
    EXPECT_EQ(form.sFrBarMainMenu()->Count(), years);
    EXPECT_EQ(form.RecentAtlases().mid(0, 2),
              (QStringList{QDir(shipped).absolutePath(), QDir(second).absolutePath()}));
}

} // namespace

#endif
