// The results window's export, print and filter commands on shipped
// elections, without a screen and without dialogs: the save dialog is
// answered with a chosen file name, the print preview is laid out and read
// back.  Written files are checked by their bytes and, for the vector
// drawings of the map, by independent readers (rsvg-convert, pdftoppm)
// against the PNG at interior points of municipalities.

#include "print/preview/printpreviewform.h"
#include "shippedwindow.h"
#include "window/chartview.h"
#include "window/exportformats.h"
#include "window/filesaveas.h"
#include "window/historychart.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

using namespace vm;
using namespace vm::test;

namespace {

QByteArray head(const QString& fileName, int n) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(n);
}

// Exports the active tab to `name` as if the dialog had answered it;
// answers the settings the dialog was opened with.
TSaveDialogSettings exportTo(TInfoTableForm& form, const QString& name) {
    TSaveDialogSettings seen;
    form.actSaveAs->AskFileName = [&](const TSaveDialogSettings& settings) {
        seen = settings;
        return std::optional<TSaveDialogAnswer>(TSaveDialogAnswer{name, 1});
    };
    form.actSaveAs->trigger();
    return seen;
}

// Interior points of a few municipalities: pixels of the PNG whose whole
// neighbourhood has one colour (no outline, label or symbol near) and that
// hit a municipality, one per municipality.
std::map<int, QPoint> interiorPoints(TMapTab& tab, const QImage& png, size_t wanted) {
    constexpr int r = 4;
    std::map<int, QPoint> points;
    for (int y = r; y < png.height() - r && points.size() < wanted; y += 9)
        for (int x = r; x < png.width() - r && points.size() < wanted; x += 9) {
            const QRgb c = png.pixel(x, y);
            if (c == qRgb(255, 255, 255)) continue;
            bool uniform = true;
            for (int dy = -r; dy <= r && uniform; ++dy)
                for (int dx = -r; dx <= r && uniform; ++dx)
                    uniform = png.pixel(x + dx, y + dy) == c;
            if (!uniform) continue;
            const auto place = tab.Map().HitTest(QPoint(x, y));
            if (place && place->Level == slMunicipal && !points.count(place->Key))
                points[place->Key] = QPoint(x, y);
        }
    return points;
}

bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QImage runReader(const QString& program, const QStringList& arguments, const QString& output) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return QImage(output);
}

} // namespace

TEST(ExportCommand, TheDialogIsSetUpByTab) {
    ShippedWindow w(kDipl2010);
    EXPECT_EQ(w.form->actSaveAs->text(), "Guardar");
    EXPECT_EQ(w.form->actSaveAs->toolTip(), "Guardar como");
    QTemporaryDir dir;
    w.form->SetResultTabIndex(tbNumerico);
    TSaveDialogSettings table = exportTo(*w.form, dir.filePath("tabla.xml"));
    EXPECT_EQ(table.DefaultExt, "xml");
    EXPECT_EQ(table.Filter, "Archivos Excel (*.xml)|*.xml|Todos los archivos|*.*");
    EXPECT_EQ(table.FileName, w.form->windowTitle());
    w.form->setWindowTitle("Diputados: 1/2 \"local\"");
    EXPECT_EQ(w.form->ProposedFileName(), "Diputados_ 1_2 _local_");
    const QString pictures = "Gráfico PNG (*.png)|*.png|Gráfico JPG (*.jpg)|*.jpg|Gráfico "
                             "Bitmap (*.bmp)|*.bmp|Gráfico SVG (*.svg)|*.svg|Documento PDF "
                             "(*.pdf)|*.pdf|";
    // The map also offers its places with their shapes for GIS tools, and
    // the election as a web page.
    const QString places = "GeoPackage (*.gpkg)|*.gpkg|GeoJSON (*.geojson)|*.geojson|Shapefile "
                           "de ESRI (*.shp)|*.shp|KML de Google Earth (*.kml)|*.kml|"
                           "Página web (*.html)|*.html|";
    for (TTabType tab : {tbCartografia, tbGrafico}) {
        w.form->SetResultTabIndex(tab);
        const TSaveDialogSettings picture = exportTo(*w.form, dir.filePath("imagen.png"));
        EXPECT_EQ(picture.DefaultExt, "png");
        EXPECT_EQ(picture.Filter, pictures + (tab == tbCartografia ? places : QString()) +
                                      "Todos los archivos|*.*");
    }
    // Qt's dialog gets the same kinds, "all files" matching every name.
    EXPECT_EQ(TFileSaveAs::QtFilters(table.Filter),
              QStringList({"Archivos Excel (*.xml)", "Todos los archivos (*)"}));
}

// A name without an extension takes the chosen kind's, or the default one
// when "all files" was chosen.
TEST(ExportCommand, NamesWithoutExtensionAreCompleted) {
    TSaveDialogSettings settings;
    settings.DefaultExt = "png";
    settings.Filter = "Gráfico PNG (*.png)|*.png|Gráfico SVG (*.svg)|*.svg|Todos los archivos|*.*";
    EXPECT_EQ(TFileSaveAs::CompletedName("/t/mapa", settings, 2), "/t/mapa.svg");
    EXPECT_EQ(TFileSaveAs::CompletedName("/t/mapa", settings, 3), "/t/mapa.png");
    EXPECT_EQ(TFileSaveAs::CompletedName("/t/mapa.jpeg", settings, 2), "/t/mapa.jpeg");
}

// The lower-cased extension decides: ".JPG" is a JPEG, ".jpeg" (not in the
// list) a Windows bitmap under that name.
TEST(ExportCommand, TheExtensionDecidesTheFormat) {
    ShippedWindow w(kAyun2010);
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray signature;
    } cases[] = {
        {"mapa.png", QByteArray("\x89PNG\r\n\x1a\n", 8)},
        {"mapa.JPG", QByteArray("\xff\xd8\xff", 3)},
        {"mapa.jpeg", QByteArray("BM")},
        {"mapa.bmp", QByteArray("BM")},
        {"mapa.tif", QByteArray("BM")},
        {"mapa.SVG", QByteArray("<?xml")},
        {"mapa.pdf", QByteArray("%PDF-")},
    };
    for (TTabType tab : {tbCartografia, tbGrafico})
        for (const auto& c : cases) {
            w.form->SetResultTabIndex(tab);
            const QString name = dir.filePath(QString::number(tab) + c.name);
            exportTo(*w.form, name);
            EXPECT_EQ(head(name, int(c.signature.size())), c.signature) << c.name << " " << tab;
        }
    // The pictures are what the tabs show, at their size.
    w.form->SetResultTabIndex(tbCartografia);
    EXPECT_EQ(QImage(dir.filePath("1mapa.png")).size(), w.tab().img32Cartografia->size());
    EXPECT_EQ(QImage(dir.filePath("2mapa.png")).size(), w.form->History().chartHistoric->size());
}

TEST(ExportCommand, TheTableIsASpreadsheetWithTheElectionsTitles) {
    ShippedWindow w(kDipl2010);
    w.form->SetResultTabIndex(tbNumerico);
    QTemporaryDir dir;
    exportTo(*w.form, dir.filePath("tabla.xml"));
    QFile file(dir.filePath("tabla.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("<Workbook"));
    EXPECT_TRUE(text.contains(
        TTarvDataMod::GetHeader(TInfoTableForm::kHeaderMask, w.form->Election()).toHtmlEscaped()));
    EXPECT_TRUE(text.contains(w.form->Election().description.toHtmlEscaped()));
}

// A cancelled dialog writes nothing; a file that cannot be written is
// reported, leaves an older file as it was and no partial one beside it.
TEST(ExportCommand, FailuresAreShownAndLoseNothing) {
    ShippedWindow w(kAyun2010);
    QTemporaryDir dir;
    QStringList errors;
    w.form->OnError = [&](const QString& message) { errors << message; };
    w.form->actSaveAs->AskFileName = [](const TSaveDialogSettings&) {
        return std::optional<TSaveDialogAnswer>();
    };
    w.form->actSaveAs->trigger();
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(errors.isEmpty());

    exportTo(*w.form, dir.filePath("falta/mapa.png"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("falta/mapa.png")) << errors[0].toStdString();
    EXPECT_EQ(w.form->ResultTabIndex(), tbCartografia);

    // A drawing that fails half-way keeps the older file.
    const QString old = dir.filePath("viejo.svg");
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("antes");
    file.close();
    const auto failing = [](QPainter& painter) {
        painter.drawLine(0, 0, 10, 10);
        throw EPictureError("falla");
    };
    EXPECT_THROW(SaveSvg(failing, QSize(20, 20), old), EPictureError);
    EXPECT_THROW(SavePdf(failing, QSize(20, 20), dir.filePath("viejo.pdf")), EPictureError);
    EXPECT_EQ(head(old, 100), "antes");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"viejo.svg"}));
    EXPECT_THROW(SaveBitmapAs(QImage(), dir.filePath("vacio.png")), EPictureError);
}

// The vector drawings of the map, read by other programs, show the same
// colours as the PNG inside the municipalities.
// The map's GIS kinds write the places of the finest layer shown.
TEST(ExportCommand, TheMapsPlacesGoToGisFiles) {
    ShippedWindow w(kDipl2010);
    w.form->SetResultTabIndex(tbCartografia);
    QTemporaryDir dir;
    auto features = [&](const QString& name) {
        exportTo(*w.form, dir.filePath(name));
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) return qsizetype(-1);
        return QJsonDocument::fromJson(file.readAll()).object().value("features").toArray().size();
    };
    EXPECT_EQ(features("distritos.geojson"), 24);
    QTest::mouseClick(w.tab().btnMun, Qt::LeftButton);
    EXPECT_EQ(w.tab().GeoExportLevel(), slMunicipal);
    EXPECT_EQ(features("municipios.geojson"), 113);
}

TEST(ExportCommand, SvgAndPdfOfTheMapMatchThePicture) {
    const QString rsvg = QStandardPaths::findExecutable("rsvg-convert");
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    ASSERT_FALSE(rsvg.isEmpty()) << "rsvg-convert (librsvg2-bin) is needed";
    ASSERT_FALSE(pdftoppm.isEmpty()) << "pdftoppm (poppler-utils) is needed";
    ShippedWindow w(kAyun2010);
    QTemporaryDir dir;
    for (const char* name : {"mapa.png", "mapa.svg", "mapa.pdf"})
        exportTo(*w.form, dir.filePath(name));
    // The state's thick outline is a stroke of its width, not a filled band.
    const QByteArray svgText = head(dir.filePath("mapa.svg"), 1 << 26);
    EXPECT_TRUE(QRegularExpression(R"(stroke-width="([2-9]|\d\d))").match(svgText).hasMatch());
    const QImage png = QImage(dir.filePath("mapa.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(png.isNull());
    const QString w_ = QString::number(png.width()), h_ = QString::number(png.height());
    const QImage svg = runReader(rsvg,
                                 {"-w", w_, "-h", h_, "-b", "white", "-o", dir.filePath("svg.png"),
                                  dir.filePath("mapa.svg")},
                                 dir.filePath("svg.png"));
    const QImage pdf = runReader(pdftoppm,
                                 {"-png", "-singlefile", "-scale-to-x", w_, "-scale-to-y", h_,
                                  dir.filePath("mapa.pdf"), dir.filePath("pdf")},
                                 dir.filePath("pdf.png"));
    ASSERT_EQ(svg.size(), png.size());
    ASSERT_EQ(pdf.size(), png.size());
    const std::map<int, QPoint> points = interiorPoints(w.tab(), png, 6);
    ASSERT_GE(points.size(), 4u);
    for (const auto& [key, p] : points) {
        EXPECT_TRUE(near(svg.pixel(p), png.pixel(p), 3))
            << key << ": " << std::hex << svg.pixel(p) << " " << png.pixel(p);
        EXPECT_TRUE(near(pdf.pixel(p), png.pixel(p), 3))
            << key << ": " << std::hex << pdf.pixel(p) << " " << png.pixel(p);
    }
}

// The header lines the preview lays out: two for the table, "title -
// caption" for the map, one empty line for the chart.
TEST(PrintCommand, HeadersByTab) {
    QCoreApplication::setApplicationName("Velmarin");
    ShippedWindow w(kDipl2010);
    const QString caption = w.form->windowTitle();
    std::map<TTabType, QStringList> headers;
    int pages = 0;
    w.form->OnPrintPreview = [&](TPrintPreviewForm& preview) {
        preview.Refresh();
        TPages& laidOut = preview.Preview().Pages();
        QStringList lines;
        for (int i = 0; i < laidOut.HeaderLineCount(); ++i)
            lines << laidOut.HeaderLineText(i);
        headers[w.form->ResultTabIndex()] = lines;
        pages = laidOut.PageCount();
    };
    for (TTabType tab : {tbNumerico, tbCartografia, tbGrafico}) {
        w.form->SetResultTabIndex(tab);
        pages = 0;
        w.form->actPrint->trigger();
        EXPECT_GE(pages, 1) << tab;
    }
    EXPECT_EQ(headers[tbNumerico], QStringList({"Velmarin", caption}));
    EXPECT_EQ(headers[tbCartografia], QStringList({"Velmarin - " + caption}));
    EXPECT_EQ(headers[tbGrafico], QStringList({""}));
    // Only the map and chart tabs show the print button; the key prints anywhere.
    w.form->SetResultTabIndex(tbNumerico);
    EXPECT_TRUE(w.form->btnPrint->isHidden());
    EXPECT_TRUE(w.form->actPrint->isEnabled());
}

// Filter mode taking over a running background load: the load ends as its
// last step would, the whole table is there and paints, the previous idle
// handler is back, the boxes show; off again they hide and keep their ticks.
TEST(FilterCommand, TakesOverTheBackgroundLoad) {
    ShippedWindow w(kDipl2010, /*loaded=*/false);
    TInfoTableForm& form = *w.form;
    ASSERT_TRUE(form.Loading());
    ASSERT_TRUE(TApplicationIdle::Instance().OnIdle()); // the window's own
    TRSLVResultadosVirtualDrawTree& tree = *form.ResDataTree;
    EXPECT_EQ(tree.UpdateCount(), 1);
    EXPECT_FALSE(tree.Model().CheckBoxesShown());

    form.actFiltrar->trigger();
    EXPECT_TRUE(form.Filtering());
    EXPECT_TRUE(form.actFiltrar->isChecked());
    EXPECT_TRUE(form.btnFiltrar->isChecked());
    EXPECT_FALSE(form.Loading());
    EXPECT_EQ(tree.UpdateCount(), 0);
    EXPECT_TRUE(tree.updatesEnabled());
    EXPECT_TRUE(tree.Model().CheckBoxesShown());
    EXPECT_EQ(tree.StateRootNode()->checkState, Qt::Checked);
    // Every row is made: the last district's last municipality has its sections.
    const TResultsNode* district = tree.StateRootNode()->children.back().get();
    ASSERT_FALSE(district->children.empty());
    EXPECT_FALSE(district->children.back()->children.empty());
    EXPECT_TRUE(TInfoTableForm::GetNodeUserFlags(district) & nfMapLinked);
    EXPECT_FALSE(TApplicationIdle::Instance().OnIdle()); // the one before the window

    const QModelIndex first = tree.Model().IndexOf(district);
    EXPECT_TRUE(tree.Model().flags(first) & Qt::ItemIsUserCheckable);
    ASSERT_TRUE(tree.Model().setData(first, Qt::Unchecked, Qt::CheckStateRole));
    form.actFiltrar->trigger();
    EXPECT_FALSE(form.Filtering());
    EXPECT_FALSE(tree.Model().CheckBoxesShown());
    EXPECT_FALSE(tree.Model().flags(first) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(district->checkState, Qt::Unchecked);
    form.actFiltrar->trigger(); // back on: the ticks are the filter still
    EXPECT_EQ(district->checkState, Qt::Unchecked);
}

// Unticking every row of a municipality hides it at the next repaint (a
// pixel inside it turns to what lies under it, and a click there finds no
// place); ticking one brings it back.
// Ctrl+click on a place selects its row in the table.
TEST(FilterCommand, UntickedMunicipalitiesAreNotDrawn) {
    ShippedWindow w(kAyun2010);
    TMapTab& tab = w.tab();
    const QImage before = tab.Picture();
    const std::map<int, QPoint> points = interiorPoints(tab, before, 2);
    ASSERT_EQ(points.size(), 2u);
    const auto [hidden, at] = *points.begin();
    const auto [kept, keptAt] = *points.rbegin();

    w.form->actFiltrar->trigger();
    const std::vector<TResultsNode*> rows = w.rows(slMunicipal, hidden);
    ASSERT_FALSE(rows.empty());
    for (TResultsNode* row : rows)
        ASSERT_TRUE(w.form->ResDataTree->Model().setData(w.form->ResDataTree->Model().IndexOf(row),
                                                         Qt::Unchecked, Qt::CheckStateRole));
    const QImage after = tab.Picture();
    EXPECT_NE(after.pixel(at), before.pixel(at));
    EXPECT_EQ(after.pixel(keptAt), before.pixel(keptAt));
    for (const auto& place : tab.Map().DescribePlaces())
        EXPECT_FALSE(place.Level == slMunicipal && place.Key == hidden);
    // Nothing is drawn there to click (councils have no district layer).
    EXPECT_FALSE(tab.Map().HitTest(at));
    EXPECT_EQ(tab.Map().HitTest(keptAt)->Key, kept);

    // Filter mode off draws every place again, ticks or not.
    w.form->actFiltrar->trigger();
    EXPECT_EQ(tab.Picture().pixel(at), before.pixel(at));
    w.form->actFiltrar->trigger();
    EXPECT_NE(tab.Picture().pixel(at), before.pixel(at));

    // Ctrl+click on the kept municipality: the table with its row selected.
    tab.MouseDown(keptAt, Qt::ControlModifier);
    EXPECT_EQ(w.form->ResultTabIndex(), tbNumerico);
    const TResultsNode* focused = w.form->ResDataTree->FocusedNode();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused, w.rows(slMunicipal, kept).front());
    EXPECT_TRUE(w.form->ResDataTree->selectionModel()->isSelected(
        w.form->ResDataTree->Model().IndexOf(focused)));
    // Without Ctrl, or out of filter mode, a click stays on the map.
    w.form->SetResultTabIndex(tbCartografia);
    tab.MouseDown(keptAt, Qt::NoModifier);
    EXPECT_EQ(w.form->ResultTabIndex(), tbCartografia);
}

// The measured participation scale takes only the places with a ticked
// row, in filter mode and after it.
TEST(FilterCommand, MeasuredBoundsFollowTheTicks) {
    ShippedWindow w(kAyun2010);
    TThematicMap& map = w.tab().Map();
    w.tab().actParticipacion->trigger();
    map.SetRelative(true);
    map.CalcRelativeBounds(slMunicipal);
    const double max = map.MaxMapValue();
    int highest = 0;
    for (const auto& place : map.DescribePlaces())
        if (place.Level == slMunicipal && place.Participacion == max) highest = place.Key;
    ASSERT_NE(highest, 0);

    w.form->actFiltrar->trigger();
    for (TResultsNode* row : w.rows(slMunicipal, highest))
        w.form->ResDataTree->Model().SetCheckState(*row, Qt::Unchecked);
    w.form->actFiltrar->trigger();
    map.CalcRelativeBounds(slMunicipal);
    EXPECT_LT(map.MaxMapValue(), max);
}

// Every command is reached from the keyboard: the keys are named in the
// buttons' hints and act while their tab is shown; Ctrl+Tab goes through
// the tabs the window shows.
TEST(Keyboard, ShortcutsReachTheCommands) {
    ShippedWindow w(kDipl2010);
    TInfoTableForm& form = *w.form;
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (QToolButton* button :
         {form.ToolButton4, form.btnPrint, form.btnBarras, form.ToolButton2, form.btnLocalizarMapa,
          form.btnFiltrar, form.btnHistorico, form.btnHistoria, w.tab().btnMapDisplay,
          w.tab().btnDto, w.tab().btnZoomOut, w.tab().btnMargen, w.tab().btnPEClases,
          w.tab().btnSecciones, w.tab().btnPonderar})
        EXPECT_TRUE(button->toolTip().contains("Atajo: Ctrl+")) << button->text().toStdString();

    int asked = 0;
    form.actSaveAs->AskFileName = [&](const TSaveDialogSettings&) {
        ++asked;
        return std::optional<TSaveDialogAnswer>();
    };
    // Another election's page, hidden, does not compete for the keys.
    TInfoTableForm other(w.dm);
    other.setAttribute(Qt::WA_DeleteOnClose, false);
    other.InitializeMe(w.dm.GetNombreTabla(kAyun2010), kAyun2010, "Ayuntamientos, 2010");
    other.StopIdleLoading();
    int otherAsked = 0;
    other.actSaveAs->AskFileName = [&](const TSaveDialogSettings&) {
        ++otherAsked;
        return std::optional<TSaveDialogAnswer>();
    };
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(otherAsked, 0);

    // Ctrl+2 on the map tab: second place.
    QTest::keyClick(&form, Qt::Key_2, Qt::ControlModifier);
    // A button's shortcut clicks it at the end of its short animation.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.tab().Map().MapPlace() == 2; }));
    QTest::keyClick(&form, Qt::Key_6, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.tab().Map().MapType() == TMapInfoType::miMargen; }));

    form.SetResultTabIndex(tbNumerico);
    form.ResDataTree->setFocus();
    QTest::keyClick(form.ResDataTree, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(form.Filtering());

    QTest::keyClick(form.ResDataTree, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form.ResultTabIndex(), tbCartografia);
    QTest::keyClick(form.ResDataTree, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form.ResultTabIndex(), tbGrafico);
    QTest::keyClick(form.ResDataTree, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form.ResultTabIndex(), tbNumerico);
    QTest::keyClick(form.ResDataTree, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form.ResultTabIndex(), tbGrafico);
}
