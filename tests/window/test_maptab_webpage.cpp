// The map tab's "Página web (*.html)": the page of the finest layer shown,
// opening on the kind of map the tab shows, with the tab's own colours.

#include "shippedwindow.h"

#include "webpage/webviews.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vm;
using namespace vm::test;

namespace {

TEST(MapTabWebPage, WritesTheLayerShownInTheKindShown) {
    ShippedWindow w(kDipl2010);
    TMapTab& tab = w.tab();
    QTest::mouseClick(tab.btnMargen, Qt::LeftButton);
    QTest::mouseClick(tab.btnSecciones, Qt::LeftButton);
    TExportFormats formats = tab.ExportFormats();
    const TExportFormat* html = formats.FormatFor(QStringLiteral("pagina.HTML"));
    ASSERT_TRUE(html);
    EXPECT_EQ(html->Description, QStringLiteral("Página web (*.html)"));

    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("pagina.html"));
    formats.Write(name);
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray page = file.readAll();
    EXPECT_EQ(page.count("<path d=\""), 2677);
    EXPECT_TRUE(page.contains("\"vista\":\"margen\""));
    EXPECT_TRUE(page.contains(tab.Map().Legend()->Title().toHtmlEscaped().toUtf8()));
    // The tab is left as it was.
    EXPECT_EQ(tab.Map().MapType(), TMapInfoType::miMargen);
    EXPECT_TRUE(tab.Map().GetShapeVisible(slSeccional));
}

} // namespace
