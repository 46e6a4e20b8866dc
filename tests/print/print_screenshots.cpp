// Not a test: takes the README's pictures of the print preview dialog, with
// the governor election of 2011 (municipalities listed) and with the
// municipal map under its header, from the shipped data.
//
//   velmarin_print_screenshots [FOLDER]   (default: docs/screenshots of the source)

#include "../window/latestelection.h"
#include "data/clientdatasetfactory.h"
#include "print/preview/printpreviewform.h"
#include "results/datamodule.h"
#include "results/resultsserver.h"
#include "table/printinfo.h"
#include "table/resultsmodel.h"
#include "table/resultstableoutput.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace vm;

namespace {

const char* const kHeaderMask = "Quenvaro, resultados de &elecc; de &tipo;, &anio;";

// Shown first (the dialog lays out and takes its width), then enlarged so
// that the page reads in the picture.
void Save(TPrintPreviewForm& form, const QString& file) {
    QWidget& widget = form;
    widget.show();
    QTest::qWait(50);
    widget.resize(900, 680);
    QTest::qWait(50);
    form.Preview().SetZoom(TPagesPreview::kZoomFit);
    if (!widget.grab().save(file)) std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

// The municipal map as velmarin-cli draws it.
QImage MunicipalMap(const QTemporaryDir& dir) {
    const QString png = dir.filePath(QStringLiteral("map.png"));
    QProcess::execute(QStringLiteral(VELMARIN_CLI),
                      {QStringLiteral("shapes"), QStringLiteral("render"),
                       QStringLiteral(VELMARIN_SHIPPED_SHAPES "/Municipios.cdes"), png,
                       QStringLiteral("--size"), QStringLiteral("1600x1000")});
    return QImage(png);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral(VELMARIN_SOURCE_DIR "/docs/screenshots");

    TTarvDataMod dm(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/config.xml"));
    const int key = test::LatestElectionKey(dm, teGobernador);
    dm.LocateTableIndexRecord(key);
    dm.SetActiveResultsKey(key);
    TClientDatasetFactory tables;
    tables.SetFolder(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/db"));
    TRSLVResultadosServer server;
    server.SetColumnasList(&dm.colListGlobalDefs());
    server.SetSourceDataSet(&tables.GetClientDataSet(dm.GetNombreTabla(key)));
    server.SetActive(true);
    server.SetResultadosGroup(dm.GetGrupo(key));
    TResultsTreeModel model;
    model.SetResultadosDataSource(&server);
    model.SetRootDisplayLabel(QStringLiteral("Quenvaro"));
    model.SetActive(true);
    model.SetFieldOrder(dm.GetOrden(key));
    model.LoadAllChildren(model.StateRootNode());
    TResultsTableOutput output(model, [](const TResultsNode& node) { return node.depth < 2; });
    const QString header = dm.GetHeader(QString::fromUtf8(kHeaderMask), -1);

    TPrintInfo info;
    TPrintPreviewForm table;
    info.SetPrintHeader(header);
    table.SetUpDocument([&](TPages& pages) { output.Print(pages, info); }, QPageLayout::Portrait);
    Save(table, QDir(folder).filePath(QStringLiteral("print_preview_table.png")));

    QTemporaryDir dir;
    TPrintPreviewForm map;
    map.SetUpPicture(MunicipalMap(dir), header + QStringLiteral("\rMunicipios"));
    Save(map, QDir(folder).filePath(QStringLiteral("print_preview_map.png")));
    return 0;
}
