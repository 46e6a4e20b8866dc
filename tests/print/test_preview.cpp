// The preview control and the print preview dialog, headless: zoom rules,
// keys, the picture page with its header, the table pages, the page label,
// and failures that keep the dialog open.

#include "../results/electiontable.h"
#include "../table/tabletables.h"
#include "drawcollector.h"
#include "print/preview/printpreviewform.h"
#include "results/definitionsloader.h"
#include "results/resultsserver.h"
#include "table/printinfo.h"
#include "table/resultsmodel.h"
#include "table/resultstableoutput.h"
#include "table/resultstableprinting.h"
#include "table/resultsvirtualdrawtree.h"

#include <QDir>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vm::test {
namespace {

// Flat blue image of the given size, so the picture tests control only its proportions; for
// example, 1600 by 1000 gives the 1.6 ratio checked below.
QImage Map(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    return image;
}

// Holds a preview dialog and gathers every message passed to its OnError callback, so tests can
// check failures by reading a list.
struct TShownForm {
    TShownForm() {
        // The lambda captures this, so the struct must stay where it was built; every test keeps
        // it as a local.
        form.OnError = [this](const QString& message) { errors << message; };
    }
    void Show() {
        form.show();
        // Runs the event loop once so showing, layout and the first paint finish before the test
        // reads sizes, zoom or labels.
        QTest::qWait(1);
    }
    TPrintPreviewForm form;
    QStringList errors;
};

TEST(Preview, ZoomRulesAndSteps) {
    TPagesPreview preview;
    preview.resize(400, 500);
    preview.show();
    // One page with one text, so the zoom has a page to fit.
    preview.Pages().BeginDoc();
    preview.Pages().DrawText(QStringLiteral("text"));
    preview.Pages().EndDoc();
    int changes = 0;
    // Counts every zoom change; the two out-of-range calls below must fire none.
    preview.OnZoomChanged = [&](TPagesPreview&, int, TZoomStatus) { ++changes; };
    // Both 5 and 300 lie outside the accepted range, so the zoom keeps its starting 100 and
    // neither call reports a change.
    preview.SetZoom(5);
    preview.SetZoom(300);
    EXPECT_EQ(preview.Zoom(), 100);
    EXPECT_EQ(changes, 0);
    preview.SetZoom(TPagesPreview::kZoomFit);
    EXPECT_EQ(preview.ZoomStatus(), zsFit);
    // In fit mode the whole page height must fit in the viewport with at least 20 pixels to spare.
    EXPECT_LE(preview.PageRect().height(), preview.viewport()->height() - 20);
    // From 195 one step up reaches 200; a second step at 200 returns false, which is what stops a
    // held button from repeating.
    preview.SetZoom(195);
    EXPECT_TRUE(preview.ZoomStep(true, {10, 10}));
    EXPECT_EQ(preview.Zoom(), 200);
    EXPECT_FALSE(preview.ZoomStep(true, {10, 10})) << "at 200 the repeat stops";
    // Down from 25 the step lands on 20, and a further step at 20 is refused; the five changes
    // counted are fit, 195, 200, 25 and 20.
    preview.SetZoom(25);
    EXPECT_TRUE(preview.ZoomStep(false, {10, 10}));
    EXPECT_EQ(preview.Zoom(), 20) << "(25 - 10) / 10 rounds half to even: 2";
    EXPECT_FALSE(preview.ZoomStep(false, {10, 10}));
    EXPECT_EQ(changes, 5);
}

TEST(Preview, HeldButtonRepeatsTheZoomStep) {
    TPagesPreview preview;
    preview.resize(400, 500);
    preview.show();
    preview.Pages().BeginDoc();
    preview.Pages().EndDoc();
    preview.SetZoom(50);
    // A press steps at once (50 to 60) and then repeats every kRepeatMs while the button is held.
    QTest::mousePress(preview.viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(preview.Zoom(), 60) << "one step at once";
    // Three repeat periods plus slack allow at least two more steps, so the zoom is 80 or more by
    // the release.
    QTest::qWait(3 * TPagesPreview::kRepeatMs + 100);
    QTest::mouseRelease(preview.viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    const int released = preview.Zoom();
    EXPECT_GE(released, 80);
    // Two more periods after the release must leave the zoom unchanged.
    QTest::qWait(2 * TPagesPreview::kRepeatMs);
    EXPECT_EQ(preview.Zoom(), released) << "releasing stops the repeat";
    // A right click steps back by 10 from wherever the held press left the zoom.
    QTest::mouseClick(preview.viewport(), Qt::RightButton, {}, QPoint(100, 100));
    EXPECT_EQ(preview.Zoom(), released - 10);
}

TEST(Preview, KeysTurnPagesAtTheEnds) {
    TPagesPreview preview;
    preview.resize(300, 300);
    preview.show();
    TPages& pages = preview.Pages();
    // Four pages, each showing its number, split by three NewPage calls.
    pages.BeginDoc();
    for (int i = 0; i < 3; ++i) {
        pages.DrawText(QStringLiteral("page %1").arg(i + 1));
        pages.NewPage();
    }
    pages.DrawText(QStringLiteral("page 4"));
    pages.EndDoc();
    preview.SetZoom(100);
    // Ctrl+PageDown jumps to the last page and Ctrl+PageUp back to the first.
    QTest::keyClick(&preview, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(pages.Page(), 4);
    QTest::keyClick(&preview, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(pages.Page(), 1);
    // Down scrolls within the page until its bottom, so the loop presses it until the page turns,
    // bounded at 200 presses so a broken key cannot hang the test.
    for (int i = 0; i < 200 && pages.Page() == 1; ++i)
        QTest::keyClick(&preview, Qt::Key_Down);
    EXPECT_EQ(pages.Page(), 2);
    // Turning down with Down shows the next page from its top.
    EXPECT_EQ(preview.verticalScrollBar()->value(), 0) << "the next page from its top";
    QTest::keyClick(&preview, Qt::Key_Up);
    EXPECT_EQ(pages.Page(), 1);
    // Turning back with Up shows the previous page at its bottom, the scroll bar at its maximum.
    EXPECT_EQ(preview.verticalScrollBar()->value(), preview.verticalScrollBar()->maximum());
}

TEST(Preview, PicturePageHasItsHeaderAndKeepsProportions) {
    // Each header is split at carriage returns into lines; an empty header draws no text but still
    // counts as one header line.
    const struct {
        QString header;
        QStringList lines;
    } cases[] = {{QStringLiteral("Mapa\rde Quenvaro"), {"Mapa", "de Quenvaro"}},
                 {QStringLiteral("Mapa"), {"Mapa"}},
                 {QString(), {}}};
    for (const auto& c : cases) {
        TShownForm shown;
        // A 1600 by 1000 picture, wider than tall, so the page comes out in landscape.
        shown.form.SetUpPicture(Map(1600, 1000), c.header);
        shown.Show();
        TPages& pages = shown.form.Preview().Pages();
        ASSERT_EQ(pages.PageCount(), 1);
        // The header line count never goes below 1, even with no header text.
        EXPECT_EQ(pages.HeaderLineCount(), std::max<qsizetype>(1, c.lines.size()));
        EXPECT_EQ(pages.Orientation(), QPageLayout::Landscape);
        const TDrawing page = TDrawCollector::Play(*pages.PageRecording(0));
        QStringList texts;
        for (const TDrawnText& t : page.texts)
            texts << t.text;
        EXPECT_EQ(texts, c.lines);
        // With two lines, each must be centred on the paper to within 3 pixels, measured with a
        // bold font at the recorded pixel size, and the first must sit above the second.
        if (c.lines.size() == 2) {
            const TDrawnText& a = page.texts[0];
            const TDrawnText& b = page.texts[1];
            QFont font(QStringLiteral("Liberation Sans"));
            font.setPixelSize(int(a.pixelSize));
            font.setBold(true);
            const QFontMetricsF m(font);
            const double centre = pages.PaperSizePx().width() / 2.0;
            EXPECT_NEAR(a.pos.x() + m.horizontalAdvance(a.text) / 2, centre, 3);
            EXPECT_NEAR(b.pos.x() + m.horizontalAdvance(b.text) / 2, centre, 3);
            EXPECT_LT(a.pos.y(), b.pos.y());
        }
        ASSERT_EQ(page.images.size(), 1u);
        const QRectF picture = page.images[0];
        // 1600 / 1000 is 1.6; a picture stretched to fill the page would break this ratio.
        EXPECT_NEAR(picture.width() / picture.height(), 1.6, 0.02) << "not stretched";
        // With a header, the picture's top must lie below the last header line's position.
        if (!page.texts.empty()) {
            EXPECT_GT(picture.top(), page.texts.back().pos.y()) << "below the header";
        }
        EXPECT_EQ(shown.form.PageLabel().text(), QStringLiteral("Página 1 de 1"));
    }
}

TEST(Preview, TablePagesLabelAndPrinterSetUpOrientation) {
    auto defs = CreateGlobalColumnDefinitions();
    auto table = MakeElectionTable(kFourKeyFields, kFourKeyRows);
    TRSLVResultadosServer server;
    server.SetColumnasList(defs.get());
    server.SetSourceDataSet(table.get());
    server.SetActive(true);
    TResultsTreeModel model;
    model.SetResultadosDataSource(&server);
    model.SetActive(true);
    model.LoadAllChildren(model.StateRootNode());
    // Every row counts as expanded here.
    const TResultsTableOutput output(model, [](const TResultsNode&) { return true; });
    TPrintInfo info;
    TShownForm shown;
    // The set-up must point the print info at the form's own pages and pass the title on as the
    // print header.
    SetUpTablePreview(shown.form, output, info, QStringLiteral("Título"));
    EXPECT_EQ(info.PrintPreview(), &shown.form.Preview().Pages());
    EXPECT_EQ(info.PrintHeader(), QStringLiteral("Título"));
    shown.Show();
    const int pageCount = shown.form.Preview().Pages().PageCount();
    // The label counts however many pages the table needed.
    EXPECT_EQ(shown.form.PageLabel().text(), QStringLiteral("Página 1 de %1").arg(pageCount));
    EXPECT_EQ(shown.form.Preview().ZoomStatus(), zsWidth) << "fitted to the width";
    // A set-up that turns the paper lays the table out again.
    shown.form.SetPreviewOrientation(QPageLayout::Landscape);
    // Refresh lays the table out again with the new orientation.
    shown.form.Refresh();
    EXPECT_EQ(shown.form.Preview().Pages().Orientation(), QPageLayout::Landscape);
}

// The dialog opens large (not a thumbnail of a page) and at the size the
// user last gave it; its page label counts the pages.
TEST(Preview, OpensLargeAndAtTheSizeLastGiven) {
    // Clears any remembered size so the first dialog opens at its default.
    TPrintPreviewForm::SetRememberedSize({});
    {
        TShownForm shown;
        shown.form.SetUpPicture(Map(160, 100), QStringLiteral("Mapa"));
        shown.Show();
        const QSize screen = shown.form.screen()->availableGeometry().size();
        // The default must reach four fifths of the available screen, capped at 800 by 600; for
        // example, on 1920 by 1080, min(1536, 800) and min(864, 600) require at least 800 by 600.
        EXPECT_GE(shown.form.width(), std::min(screen.width() * 4 / 5, 800));
        EXPECT_GE(shown.form.height(), std::min(screen.height() * 4 / 5, 600));
        EXPECT_EQ(shown.form.PageLabel().text(), QStringLiteral("Página 1 de 1"));
        // Resizing and then rejecting the dialog stores 640 by 480 for the next one.
        shown.form.resize(640, 480);
        shown.form.reject();
    }
    TPrintPreviewForm again;
    // A fresh form, not yet shown, already has the remembered size.
    EXPECT_EQ(again.size(), QSize(640, 480));
    // Clears it again so later tests open at the default.
    TPrintPreviewForm::SetRememberedSize({});
}

// "Imprimir" goes through the system's print dialog; declining it prints
// nothing and keeps the dialog open.
TEST(Preview, PrintAsksThePrintDialogFirst) {
    TShownForm shown;
    shown.form.SetUpPicture(Map(160, 100), QStringLiteral("Mapa"));
    shown.Show();
    int asked = 0;
    // Returning false declines the print dialog; the hook also checks that it is told the page
    // count.
    shown.form.OnChoosePrinter = [&](QPrinter&, int pages) {
        ++asked;
        EXPECT_EQ(pages, 1);
        return false;
    };
    shown.form.PrintButton().click();
    // Without a printer the print dialog is never reached and one error is reported instead, so
    // each outcome is checked according to the machine.
    if (shown.form.Preview().Pages().HasPrinterInstalled()) {
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(shown.errors.isEmpty());
    } else {
        EXPECT_EQ(asked, 0) << "no printer: the engine's message instead";
        EXPECT_EQ(shown.errors.size(), 1);
    }
    // Neither declining nor an error closes the dialog.
    EXPECT_TRUE(shown.form.isVisible());
}

TEST(Preview, FailuresAreShownAndTheDialogStays) {
    TShownForm shown;
    shown.form.SetUpPicture(Map(160, 100), QStringLiteral("Mapa"));
    shown.Show();
    if (!shown.form.Preview().Pages().HasPrinterInstalled()) {
        shown.form.PrintButton().click();
        ASSERT_EQ(shown.errors.size(), 1);
        EXPECT_EQ(shown.errors[0], QStringLiteral("No hay ninguna impresora instalada."));
        EXPECT_TRUE(shown.form.isVisible());
    }
    QTemporaryDir dir;
    // Takes write permission from the folder, keeping read and execute.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString file = dir.filePath(QStringLiteral("mapa.pdf"));
    // Where the folder still reports writable despite this, as for a superuser, the read-only case
    // is skipped.
    const bool rootCanWrite = QFileInfo(dir.path()).isWritable();
    if (!rootCanWrite) {
        EXPECT_FALSE(shown.form.SavePdf(file));
        EXPECT_FALSE(shown.errors.isEmpty());
        // A failed save must leave no file behind, hidden ones included.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    // A missing folder fails on any machine, and the message must name the file.
    EXPECT_FALSE(shown.form.SavePdf(dir.filePath(QStringLiteral("no/such/folder/mapa.pdf"))));
    EXPECT_TRUE(shown.errors.back().startsWith(QStringLiteral("No se pudo crear el archivo")));
    EXPECT_TRUE(shown.errors.back().contains(QStringLiteral("mapa.pdf")));
    // Gives write permission back so the last save can succeed and the temporary folder can be
    // removed.
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(shown.form.SavePdf(file));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(shown.form.isVisible());
}

} // namespace
} // namespace vm::test

namespace vm::test {
namespace {

// The view's own forwarders walk the rows the view shows.
TEST(Preview, TreeViewPrintsAndExportsTheRowsItShows) {
    auto defs = CreateGlobalColumnDefinitions();
    auto table = MakeElectionTable(kFourKeyFields, kFourKeyRows);
    TRSLVResultadosServer server;
    server.SetColumnasList(defs.get());
    server.SetSourceDataSet(table.get());
    server.SetActive(true);
    TRSLVResultadosVirtualDrawTree tree;
    tree.SetResultadosDataSource(&server);
    tree.SetRootDisplayLabel(QStringLiteral("Quenvaro"));
    tree.SetActive(true);
    tree.show();
    int rows = 0;
    // With the tree collapsed, only the state row is walked.
    TableOutput(tree).WalkRows([&](const TResultsNode&) { ++rows; });
    EXPECT_EQ(rows, 1) << "the state row collapsed";
    // Expanding the state adds its two districts to the walk.
    tree.SetExpanded(tree.StateRootNode(), true);
    rows = 0;
    TableOutput(tree).WalkRows([&](const TResultsNode&) { ++rows; });
    EXPECT_EQ(rows, 3) << "the state and its two districts";

    TPagesPreview preview;
    // Printing goes to the preview's pages rather than to a printer.
    PrintInfo(tree).SetPrintPreview(&preview.Pages());
    // Each call returns the same print info object, so the setting above still holds for the Print
    // call.
    EXPECT_EQ(&PrintInfo(tree), &PrintInfo(tree));
    Print(tree, false);
    ASSERT_EQ(preview.Pages().PageCount(), 1);
    EXPECT_TRUE(TDrawCollector::Play(*preview.Pages().PageRecording(0)).Find("Quenvaro"));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.xls"));
    ExportToXLS(tree, file, QStringLiteral("Título"), QString());
    QFile xls(file);
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    // Three of the counted rows are the rows walked above.
    EXPECT_EQ(QString::fromUtf8(xls.readAll()).count(QStringLiteral("<Row>")), 2 + 1 + 3);
}

} // namespace
} // namespace vm::test
