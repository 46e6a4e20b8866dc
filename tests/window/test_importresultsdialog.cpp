/*
 * These tests drive TImportResultsDialog through its results step and then its geography step,
 * using files written into a temporary folder. They check the roles the preview drop-downs guess
 * for each column, the review report, mappings loaded and saved, cancelling a running review, and
 * what reaches the atlas folder. In these tests, Review only reports and Import writes config.xml.
 * The geography page is reached through OnGeographyStep after the results are imported, and its
 * TImportGeographyStep is reached through GeographyStep(). Folder snapshots taken before and after
 * a review show that the atlas is untouched.
 */
#include "common/foldersnapshot.h"
#include "window/importgeographystep.h"
#include "window/importresultsdialog.h"

#include "data/atlas.h"
#include "data/catalogue.h"
#include "data/clientdatasetfactory.h"
#include "results/datamodule.h"
#include "table/resultsvirtualdrawtree.h"
#include "window/applicationidle.h"
#include "window/infotableform.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

using namespace vm;

namespace {

// A local file with its municipality column, so no section layer is needed.
const char* const kFile = "ID_DISTRITO_LOCAL|ID_MUNICIPIO|SECCION|CASILLA|LISTA_NOMINAL|PAN|PRI|"
                          "RARO|VOTOS NULOS\n"
                          "1|1|10|B|500|120|110|abc|5\n"
                          "1|1|10|C1|480|100|130|def|4\n";

// Writes bytes into a file called name inside dir, replacing any earlier file of that name, and
// answers its path. The QFile is closed when it leaves scope, so the bytes are on disk before the
// caller hands the path to the dialog.
QString write(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Answers the role drop-down in row 0 of the table named "preview" for a column counted from 0 in
// file order. In kFile, 2 is SECCION, 4 is LISTA_NOMINAL, 5 is PAN and 7 is RARO.
QComboBox* roles(TImportResultsDialog& dialog, int column) {
    auto* preview = dialog.findChild<QTableWidget*>(QStringLiteral("preview"));
    return qobject_cast<QComboBox*>(preview->cellWidget(0, column));
}

// Compares each button's text with '&' removed, so a label with a mnemonic such as "&Revisar"
// still matches "Revisar". ADD_FAILURE does not stop the test, so the caller gets null.
QPushButton* button(QDialog& dialog, const QString& text) {
    for (auto* b : dialog.findChildren<QPushButton*>())
        if (b->text().remove(u'&') == text) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Sections 10 and 11 of state 5 and a section of state 9, in UTM zone 14.
const char* const kTwoStates =
    R"({"type":"FeatureCollection","crs":{"type":"name","properties":{"name":)"
    R"("urn:ogc:def:crs:EPSG::32614"}},"features":[)"
    R"({"type":"Feature","properties":{"SECCION":10,"MUNICIPIO":1,"ENTIDAD":5},"geometry":)"
    R"({"type":"Polygon","coordinates":[[[500000,2200000],[500000,2201000],[501000,2201000],)"
    R"([501000,2200000],[500000,2200000]]]}},)"
    R"({"type":"Feature","properties":{"SECCION":11,"MUNICIPIO":1,"ENTIDAD":5},"geometry":)"
    R"({"type":"Polygon","coordinates":[[[501000,2200000],[501000,2201000],[502000,2201000],)"
    R"([502000,2200000],[501000,2200000]]]}},)"
    R"({"type":"Feature","properties":{"SECCION":10,"MUNICIPIO":2,"ENTIDAD":9},"geometry":)"
    R"({"type":"Polygon","coordinates":[[[600000,2200000],[600000,2201000],[601000,2201000],)"
    R"([601000,2200000],[600000,2200000]]]}}]})";

// The results step of a dialog done: kFile's election written, without
// its RARO column.
void importResults(TImportResultsDialog& dialog, const QTemporaryDir& dir) {
    // Goes through the dialog's own buttons, as a user would, instead of calling Review and Import
    // directly.
    dialog.SetFile(write(dir, "local.txt", kFile));
    // RARO holds text ("abc", "def"), so a review stops on it unless the column is ignored, as
    // RolesReviewAndImport shows.
    roles(dialog, 7)->setCurrentIndex(roles(dialog, 7)->findText(QStringLiteral("ignorar")));
    QTest::mouseClick(button(dialog, QStringLiteral("Revisar")), Qt::LeftButton);
    QTest::mouseClick(button(dialog, QStringLiteral("Importar")), Qt::LeftButton);
}

} // namespace

TEST(ImportResultsDialog, RolesReviewAndImport) {
    QTemporaryDir dir;
    const QString atlas = dir.filePath(QStringLiteral("atlas"));
    // The atlas folder does not exist yet. The dialog creates it only on import.
    TImportResultsDialog dialog(atlas);
    dialog.SetFile(write(dir, "local.txt", kFile));
    // The roles are guessed from the headers when the file is set: SECCION becomes "seccion", and
    // a party name such as PAN becomes a votes column.
    EXPECT_EQ(roles(dialog, 2)->currentText(), QStringLiteral("seccion"));
    EXPECT_EQ(roles(dialog, 5)->currentText(), QStringLiteral("votos: PAN"));
    // RARO looks like a new party and holds text: the review stops on it...
    EXPECT_EQ(roles(dialog, 7)->currentText(), QStringLiteral("votos: RARO"));
    EXPECT_FALSE(dialog.Review());
    EXPECT_TRUE(dialog.ReportText().contains(QStringLiteral("local.txt, línea 2, columna RARO")))
        << dialog.ReportText().toStdString();
    // ... until the user leaves it out.
    roles(dialog, 7)->setCurrentIndex(roles(dialog, 7)->findText(QStringLiteral("ignorar")));
    ASSERT_TRUE(dialog.Review()) << dialog.ReportText().toStdString();
    // Both data rows of kFile are counted once RARO is ignored.
    EXPECT_TRUE(dialog.ReportText().contains(QStringLiteral("Filas leídas: 2")));
    EXPECT_FALSE(QFileInfo::exists(atlas)); // nothing written by a review
    ASSERT_TRUE(dialog.Import()) << dialog.ReportText().toStdString();
    // The first election written into a new atlas is expected to get key 1.
    EXPECT_EQ(dialog.ImportedKey(), 1);
    EXPECT_TRUE(QFileInfo::exists(atlas + QStringLiteral("/config.xml")));
}

// A mapping loaded in the dialog sets the drop-downs as the command line's
// --mapping sets the roles; the roles of a review saved as a mapping give
// the same drop-downs to the next dialog.  A mapping naming a column the
// file lacks is reported and leaves nothing to review.
TEST(ImportResultsDialog, LoadsAndSavesMappings) {
    QTemporaryDir dir;
    const QString atlas = dir.filePath(QStringLiteral("atlas"));
    const QString file = write(dir, "local.txt", kFile);
    // The mapping names columns by header. Columns it does not name keep their guessed roles, as
    // PAN does below.
    const QString mapping =
        write(dir, "m.json", R"({"columns": [{"header": "RARO", "role": "ignorar"},
        {"header": "LISTA_NOMINAL", "role": "ignorar"}]})");
    const QString saved = dir.filePath(QStringLiteral("guardado.json"));
    {
        TImportResultsDialog dialog(atlas);
        dialog.SetFile(file);
        ASSERT_TRUE(dialog.LoadMapping(mapping)) << dialog.ReportText().toStdString();
        EXPECT_EQ(roles(dialog, 7)->currentText(), QStringLiteral("ignorar"));
        EXPECT_EQ(roles(dialog, 4)->currentText(), QStringLiteral("ignorar"));
        // Saving needs a finished review, because the saved roles are those of the review.
        EXPECT_FALSE(dialog.SaveMapping(saved)); // nothing reviewed yet
        ASSERT_TRUE(dialog.Review()) << dialog.ReportText().toStdString();
        ASSERT_TRUE(dialog.SaveMapping(saved)) << dialog.ReportText().toStdString();
    }
    // This mapping is loaded before any file is set. Its roles take effect when SetFile is called
    // next.
    TImportResultsDialog next(atlas);
    ASSERT_TRUE(next.LoadMapping(saved)) << next.ReportText().toStdString();
    next.SetFile(file);
    EXPECT_EQ(roles(next, 7)->currentText(), QStringLiteral("ignorar"));
    EXPECT_EQ(roles(next, 4)->currentText(), QStringLiteral("ignorar"));
    EXPECT_EQ(roles(next, 5)->currentText(), QStringLiteral("votos: PAN"));

    const QString missing =
        write(dir, "falta.json", R"({"columns": [{"header": "NO_ESTA", "role": "seccion"}]})");
    // A header that the set file lacks makes loading fail, and the report names it.
    EXPECT_FALSE(next.LoadMapping(missing));
    EXPECT_TRUE(next.ReportText().contains(QStringLiteral("NO_ESTA")))
        << next.ReportText().toStdString();
    // Truncated JSON also fails, and the report names the mapping file.
    EXPECT_FALSE(next.LoadMapping(write(dir, "roto.json", "{\"columns\": [")));
    EXPECT_TRUE(next.ReportText().contains(QStringLiteral("roto.json")))
        << next.ReportText().toStdString();
    // Loading, saving and reviewing never created the atlas.
    EXPECT_FALSE(QFileInfo::exists(atlas));
}

// "Cancelar" while a long file is read stops the review: nothing is
// reviewed, nothing written, and the next review runs to its end.
TEST(ImportResultsDialog, CancelStopsAReview) {
    QTemporaryDir dir;
    const QString atlas = dir.filePath(QStringLiteral("atlas"));
    QByteArray text = "ID_DISTRITO_LOCAL|ID_MUNICIPIO|SECCION|CASILLA|LISTA_NOMINAL|PAN|PRI|"
                      "VOTOS NULOS\n";
    // 6000 rows keep the review busy long enough for the zero-delay timer to fire while it runs.
    for (int section = 1; section <= 6000; ++section)
        text += "1|1|" + QByteArray::number(section) + "|B|500|120|110|5\n";
    TImportResultsDialog dialog(atlas);
    dialog.SetFile(write(dir, "largo.txt", text));
    QPushButton* cancel = nullptr;
    for (auto* b : dialog.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Cancelar")) cancel = b;
    ASSERT_NE(cancel, nullptr);
    bool clicked = false, rejected = false;
    QObject::connect(&dialog, &QDialog::rejected, [&] { rejected = true; });
    // A zero-delay timer fires only when events are processed. The click therefore lands only if
    // Review runs the event loop while it reads, and `clicked` proves that it did.
    QTimer::singleShot(0, &dialog, [&] {
        clicked = true;
        cancel->click();
    });
    EXPECT_FALSE(dialog.Review());
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(dialog.ReportText().contains(QStringLiteral("Importación cancelada")))
        << dialog.ReportText().toStdString();
    // The Cancel button stops the review but does not reject the dialog.
    EXPECT_FALSE(rejected); // the click stopped the review, not the dialog
    // A cancelled review leaves nothing behind that stops the next one, which reads all 6000 rows.
    ASSERT_TRUE(dialog.Review()) << dialog.ReportText().toStdString();
    EXPECT_TRUE(dialog.ReportText().contains(QStringLiteral("Filas leídas: 6000")));
    EXPECT_FALSE(QFileInfo::exists(atlas));
}

// An election imported into a new atlas, with a party the atlas did not
// know, opens in its results window with the party's column and every row.
TEST(ImportResultsDialog, TheImportedElectionOpensWithItsNewParty) {
    QTemporaryDir dir;
    const QString atlas = dir.filePath(QStringLiteral("atlas"));
    TImportResultsDialog dialog(atlas);
    dialog.SetFile(write(dir, "local.txt",
                         "ID_DISTRITO_LOCAL|ID_MUNICIPIO|SECCION|CASILLA|LISTA_NOMINAL|PAN|PRI|"
                         "NUEVO|VOTOS NULOS\n"
                         "1|1|10|B|500|120|110|30|5\n"
                         "1|2|11|B|480|100|130|40|4\n"));
    // Import is called here without an earlier call to Review.
    ASSERT_TRUE(dialog.Import()) << dialog.ReportText().toStdString();

    // TAtlas::Current and the ClientDatasetFactory folder are process-wide, so the current atlas
    // is saved here and restored at the end.
    const TAtlas previous = TAtlas::Current();
    TAtlas::SetCurrent(TAtlas::Open(atlas));
    // Points the table cache at the new atlas's db folder, where the imported election's table was
    // written.
    ClientDatasetFactory().SetFolder(atlas + QStringLiteral("/db"));
    TElectionCatalogue catalogue;
    catalogue.Open(atlas + QStringLiteral("/config.xml"));
    const auto election = catalogue.Election(dialog.ImportedKey());
    ASSERT_TRUE(election);
    {
        TTarvDataMod dm(atlas + QStringLiteral("/config.xml"));
        TInfoTableForm form(dm);
        form.InitializeMe(election->table, election->key, election->Caption());
        // RunTurn answers true once the idle loading reports it is done. The loop therefore ends
        // when every row is in the tree.
        while (!TApplicationIdle::Instance().RunTurn()) {
        }
        QAbstractItemModel* model = form.ResDataTree->model();
        QStringList headers;
        for (int c = 0; c < model->columnCount(); ++c)
            headers << model->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString();
        EXPECT_TRUE(headers.join(u'|').contains(QStringLiteral("NUEVO")))
            << headers.join(u'|').toStdString();
        // The state, one district, two municipalities, two sections, two booths.
        const TResultsNode* state = form.ResDataTree->StateRootNode();
        ASSERT_NE(state, nullptr);
        // Both rows have ID_DISTRITO_LOCAL 1, so the state holds one district. That district holds
        // municipalities 1 and 2.
        ASSERT_EQ(state->children.size(), 1u);
        EXPECT_EQ(state->children[0]->children.size(), 2u);
    }
    // Clears the cache so later tests do not read this atlas's tables.
    ClientDatasetFactory().Clear();
    TAtlas::SetCurrent(previous);
}

// After the results, the geography of the same atlas: a layer of two
// states is refused until one is chosen, the review reports without
// writing, and "Importar" writes the shapes, whose districts are named
// after the election just imported.
TEST(ImportResultsDialog, TheGeographyStepReviewsAndImportsIntoTheSameAtlas) {
    QTemporaryDir dir;
    const QString atlas = dir.filePath(QStringLiteral("atlas"));
    TImportResultsDialog dialog(atlas);
    bool geography = false;
    // The callback records that the geography import finished.
    dialog.OnGeographyImported = [&] { geography = true; };
    importResults(dialog, dir);
    // The step opens only after importResults has written the election.
    ASSERT_TRUE(dialog.OnGeographyStep()) << dialog.ReportText().toStdString();
    EXPECT_FALSE(button(dialog, QStringLiteral("Omitir"))->isHidden());
    // Importar stays disabled until a geography review has succeeded.
    EXPECT_FALSE(button(dialog, QStringLiteral("Importar"))->isEnabled()) << "not reviewed";

    TImportGeographyStep& step = *dialog.GeographyStep();
    step.SetFile(TImportGeographyStep::TFile::Sections,
                 write(dir, "secciones.geojson", kTwoStates));
    // This snapshot is taken before any geography review, so a review that writes anything would
    // change it.
    const auto before = test::FolderSnapshot(atlas);
    QTest::mouseClick(button(dialog, QStringLiteral("Revisar")), Qt::LeftButton);
    // kTwoStates holds features of states 5 and 9, so the review refuses the layer and lists both
    // states.
    EXPECT_TRUE(step.ReportText().contains(
        QStringLiteral("tiene elementos de 2 entidades (5, 9): elija la entidad")))
        << step.ReportText().toStdString();
    EXPECT_FALSE(button(dialog, QStringLiteral("Importar"))->isEnabled());

    // The spin box named "state" picks state 5, keeping sections 10 and 11.
    dialog.findChild<QSpinBox*>(QStringLiteral("state"))->setValue(5);
    QTest::mouseClick(button(dialog, QStringLiteral("Revisar")), Qt::LeftButton);
    // kFile has booths only in section 10, so section 11 of state 5 is reported as a polygon
    // without booths.
    EXPECT_TRUE(step.ReportText().contains(
        QStringLiteral("Polígonos sin casillas en ninguna elección: 11\n")))
        << step.ReportText().toStdString();
    EXPECT_TRUE(step.ReportText().contains(QStringLiteral("no se escribió nada")));
    EXPECT_EQ(test::FolderSnapshot(atlas), before);
    ASSERT_TRUE(button(dialog, QStringLiteral("Importar"))->isEnabled());

    QTest::mouseClick(button(dialog, QStringLiteral("Importar")), Qt::LeftButton);
    // Importar writes the shapes and accepts the dialog.
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << step.ReportText().toStdString();
    EXPECT_TRUE(geography);
    EXPECT_TRUE(QFileInfo::exists(atlas + QStringLiteral("/shapes/Secciones.cdes")));
    const TAtlas written = TAtlas::Open(atlas);
    // The CRS comes from the layer's urn:ogc:def:crs:EPSG::32614 name.
    EXPECT_EQ(written.Crs().epsg, 32614);
    EXPECT_EQ(written.DistrictLayers().keys(), QStringList{QStringLiteral("FED2021")});
}

// Escape stops a running geography review and keeps the dialog; a
// layer that cannot be read says so; "Omitir" closes without geography.
TEST(ImportResultsDialog, TheGeographyStepCancelsReportsAndSkips) {
    QTemporaryDir dir;
    const QString atlas = dir.filePath(QStringLiteral("atlas"));
    TImportResultsDialog dialog(atlas);
    importResults(dialog, dir);
    ASSERT_TRUE(dialog.OnGeographyStep());
    TImportGeographyStep& step = *dialog.GeographyStep();
    const auto before = test::FolderSnapshot(atlas);

    // Text that is not a layer makes the review fail. The report starts with the file name and a
    // colon.
    step.SetFile(TImportGeographyStep::TFile::Sections,
                 write(dir, "roto.geojson", "esto no es una capa"));
    EXPECT_FALSE(step.Review());
    EXPECT_TRUE(step.ReportText().contains(QStringLiteral("roto.geojson: ")))
        << step.ReportText().toStdString();

    step.SetFile(TImportGeographyStep::TFile::Sections,
                 write(dir, "secciones.geojson", kTwoStates));
    // SetState does the same as the state spin box and avoids the two-state refusal.
    step.SetState(5);
    bool rejected = false;
    QObject::connect(&dialog, &QDialog::rejected, [&] { rejected = true; });
    // Escape while it runs stops the import, not the dialog.
    QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_FALSE(step.Review());
    EXPECT_TRUE(step.ReportText().contains(QStringLiteral("Importación cancelada")))
        << step.ReportText().toStdString();
    // Escape stops the review but does not reject the dialog.
    EXPECT_FALSE(rejected);
    EXPECT_EQ(test::FolderSnapshot(atlas), before);

    // Omitir accepts the dialog and writes no geography, so no shapes folder appears.
    QTest::mouseClick(button(dialog, QStringLiteral("Omitir")), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(test::FolderSnapshot(atlas), before);
    EXPECT_FALSE(QFileInfo::exists(atlas + QStringLiteral("/shapes")));
}

#ifdef VELMARIN_SHIPPED_ATLAS
// The dialog over a national file of the shipped elections; with
// VELMARIN_SCREENSHOTS set, its picture goes to that folder.
TEST(ImportResultsDialog, ReviewsANationalFile) {
    const QString shipped = QStringLiteral(VELMARIN_SHIPPED_ATLAS);
    // The published-style files the build writes beside the shipped atlas.
    const QString data = QStringLiteral(VELMARIN_SHIPPED_ATLAS "/../../data");
    QTemporaryDir dir;
    const QString atlas = dir.filePath(QStringLiteral("atlas"));
    // The shipped section shapes are copied into the new atlas before the results review.
    ASSERT_TRUE(QDir().mkpath(atlas + QStringLiteral("/shapes")));
    ASSERT_TRUE(QFile::copy(shipped + QStringLiteral("/shapes/Secciones.cdes"),
                            atlas + QStringLiteral("/shapes/Secciones.cdes")));
    TImportResultsDialog dialog(atlas);
    dialog.SetFile(data + QStringLiteral("/national/dipf2009.txt"));
    // The national file is reviewed for the year 2009 and state 22 only, and the report says which
    // rows were taken for that state.
    dialog.findChild<QSpinBox*>(QStringLiteral("resultsYear"))->setValue(2009);
    auto* state = dialog.findChild<QSpinBox*>(QStringLiteral("resultsState"));
    state->setValue(22);
    ASSERT_TRUE(dialog.Review()) << dialog.ReportText().toStdString();
    EXPECT_TRUE(dialog.ReportText().contains(QStringLiteral("tomadas para el estado 22")));
    // In the national file, PAN is column 8.
    EXPECT_EQ(roles(dialog, 8)->currentText(), QStringLiteral("votos: PAN"));
    // Screenshots are taken only when VELMARIN_SCREENSHOTS names a folder. The dialog is shown and
    // events are processed first, so that grab() paints a laid-out window.
    const QByteArray folder = qgetenv("VELMARIN_SCREENSHOTS");
    if (!folder.isEmpty()) {
        dialog.show();
        QApplication::processEvents();
        dialog.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/import_dialog.png"));
    }
    // Then the geography from the shipped section shapefile (its own
    // projection, NAD83 / UTM zone 14N).
    QTest::mouseClick(button(dialog, QStringLiteral("Importar")), Qt::LeftButton);
    // The Importar click above wrote the election, which opens the geography step.
    ASSERT_TRUE(dialog.OnGeographyStep()) << dialog.ReportText().toStdString();
    TImportGeographyStep& step = *dialog.GeographyStep();
    step.SetFile(TImportGeographyStep::TFile::Sections,
                 data + QStringLiteral("/shapefiles/Secciones.shp"));
    ASSERT_TRUE(step.Review()) << step.ReportText().toStdString();
    // These are the section and municipality counts expected for state 22 in the shipped
    // shapefile.
    EXPECT_TRUE(step.ReportText().contains(QStringLiteral("Secciones: 2677; municipios: 113")))
        << step.ReportText().toStdString();
    EXPECT_TRUE(step.ReportText().contains(QStringLiteral("Distritos FED2009: ")))
        << step.ReportText().toStdString();
    if (!folder.isEmpty()) {
        dialog.show();
        QApplication::processEvents();
        dialog.grab().save(QString::fromLocal8Bit(folder) +
                           QStringLiteral("/import_geography_step.png"));
    }
    ASSERT_TRUE(dialog.ImportGeography()) << step.ReportText().toStdString();
    // Either district layer name is accepted.
    EXPECT_TRUE(QFileInfo::exists(atlas + QStringLiteral("/shapes/DtosLoc.cdes")) ||
                QFileInfo::exists(atlas + QStringLiteral("/shapes/DtosFED2009.cdes")));
}
#endif
