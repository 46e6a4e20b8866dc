// Importing one state's booths from a national-size results file (150,000
// booths of 32 states, 40 columns, about 30 MB, in the national body's
// layout with its preamble): reading, checking and writing the atlas's
// table and catalogue, against GDAL's own ogr2ogr (its library form,
// GDALVectorTranslate) converting the same rows to a GeoPackage in the same
// run.  OGR's CSV driver reads neither the '|' separator nor a preamble, so
// its copy of the rows is comma-separated, header first.  "ratio" is ours /
// reference (goal 1.0 at most).
//
// BM_ImportPeakMemory runs the command line's import of the same file
// through the peakrss launcher and reports the command's peak resident
// memory as a ratio to the file's size ("rss_ratio", goal 3 at most).

#include "importresults/atlaswriter.h"
#include "importresults/resultsimport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <algorithm>
#include <chrono>
#include <random>

using namespace vm;
using Clock = std::chrono::steady_clock;

namespace {

// Writes, once per process, a synthetic national results file with its preamble, a comma-separated
// copy of the same rows that OGR can read, and a section-to-municipality table for one state. It
// then times the atlas import of that state against GDAL converting the copy. Both benchmarks get
// the files through benchFiles, whose static folder keeps them until the process ends.
// BM_ImportOneState times both sides in each iteration, while BM_ImportPeakMemory runs the
// command-line import in a child process and parses the peak memory that process reports.
constexpr int kBooths = 150000, kStates = 32, kState = 22;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

const char* const kHeader =
    "CLAVE_CASILLA|CLAVE_ACTA|ID_ESTADO|NOMBRE_ESTADO|ID_DISTRITO|NOMBRE_DISTRITO|SECCION|"
    "ID_CASILLA|TIPO_CASILLA|EXT_CONTIGUA|CASILLA|NUM_ACTA_IMPRESO|PAN|PRI|PRD|PVEM|PT|MC|MORENA|"
    "PES|RSP|FXM|CI|PH|PSI|PAN-PRI-PRD|PAN-PRI|PAN-PRD|PRI-PRD|PVEM-PT-MORENA|PVEM-PT|"
    "PVEM-MORENA|PT-MORENA|CANDIDATO/A NO REGISTRADO/A|VOTOS NULOS|TOTAL_VOTOS_CALCULADOS|"
    "LISTA_NOMINAL_CASILLA|OBSERVACIONES|MECANISMOS_TRASLADO|FECHA_HORA";
// Must equal the vote columns of kHeader from PAN through VOTOS NULOS, because each row writes
// exactly this many vote fields before the computed total and the list size.
constexpr int kVoteColumns = 23; // PAN .. NoReg, Nulos

// The national file and the same rows for OGR; answers the file's size.
struct TFiles {
    QString national, reference, sections;
    qint64 size = 0;
};

TFiles writeFiles(const QDir& dir) {
    TFiles files{dir.filePath("nacional.txt"), dir.filePath("referencia.csv"),
                 dir.filePath("secciones.csv")};
    std::mt19937 rng(2024);
    QByteArray text = "06/06/2021 20:00:00 (UTC-6)\r\nACTAS_ESPERADAS|ACTAS_COMPUTADAS\r\n"
                      "150000|149900\r\n";
    QByteArray reference = QByteArray(kHeader).replace('|', ',') + "\n";
    text += QByteArray(kHeader) + "\r\n";
    QByteArray sections = "SECCION,MUNICIPIO\n";
    const int perState = kBooths / kStates;
    for (int state = 1; state <= kStates; ++state) {
        // The last state takes the remainder so the booths add up to kBooths exactly: 150000 / 32
        // gives 4687 per state, and state 32 gets 150000 - 4687 * 31 = 4703.
        const int booths = state == kStates ? kBooths - perState * (kStates - 1) : perState;
        for (int b = 0; b < booths; ++b) {
            // There are three booths per section (b = 0, 1, 2 share section 1 with numbers 0, 1,
            // 2). For 4687 booths the divisor is 1563, so section 1 falls in district 1 and the
            // last section, 1563, falls in district 11.
            const int section = 1 + b / 3, number = b % 3,
                      district = 1 + section * 10 / (booths / 3 + 1);
            const char type = number == 0 ? 'B' : 'C';
            // Only the imported state's basic booths add a row, so each section appears once; its
            // municipality is 1 + section / 50, so sections 1 to 49 go to municipality 1 and
            // sections 50 to 99 to municipality 2.
            if (state == kState && number == 0)
                sections +=
                    QByteArray::number(section) + ',' + QByteArray::number(1 + section / 50) + '\n';
            // The booth key is the state padded to two digits, the section padded to four, the
            // type and a fixed suffix; for example, state 22, section 7, basic gives 220007B0100.
            QByteArray row = QByteArray::number(state).rightJustified(2, '0') +
                             QByteArray::number(section).rightJustified(4, '0') + type + "0100|" +
                             "A" + QByteArray::number(b) + '|' + QByteArray::number(state) +
                             "|ESTADO|" + QByteArray::number(district) + "|DISTRITO|" +
                             QByteArray::number(section) + '|' + QByteArray::number(number) + '|' +
                             type + "|0|" + (type == 'B' ? "Básica" : "Contigua") + "|1";
            int total = 0;
            for (int v = 0; v < kVoteColumns; ++v) {
                // The first seven columns draw 0 to 119 votes and the rest 0 to 7; the fixed seed
                // makes every run write the same rows.
                const int votes = int(rng() % (v < 7 ? 120 : 8));
                total += votes;
                row += '|' + QByteArray::number(votes);
            }
            // The list size, 2 * total + 50, is always above the computed total; an empty
            // observation field follows.
            row += '|' + QByteArray::number(total) + '|' + QByteArray::number(total * 2 + 50) +
                   "||D|06/06/2021 21:00:00";
            text += row + "\r\n";
            reference += QByteArray(row).replace('|', ',') + '\n';
        }
    }
    for (const auto& [name, bytes] :
         {std::pair{files.national, text}, std::pair{files.reference, reference},
          std::pair{files.sections, sections}}) {
        QFile f(name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    // Only the national file's size counts; file_mb and rss_ratio are measured against it.
    files.size = text.size();
    return files;
}

const TFiles& benchFiles() {
    // Static, so the folder and its files outlive each benchmark and are written once for both.
    static QTemporaryDir dir;
    static const TFiles files = writeFiles(QDir(dir.path()));
    return files;
}

double importOurs(const TFiles& files, const QString& atlas) {
    // The previous atlas is removed before the clock starts, so each timed import writes into an
    // empty folder.
    QDir(atlas).removeRecursively();
    const auto t0 = Clock::now();
    TImportOptions options;
    options.file = files.national;
    options.year = 2021;
    options.office = QStringLiteral("DF");
    options.state = kState;
    // Reading the section table is inside the timed span, just as the reference's timing includes
    // opening its source.
    options.sectionMunicipality = ReadSectionTable(files.sections);
    TAtlasWriter writer(atlas);
    TResultsImport import(std::move(options), writer.Columns());
    import.Read();
    writer.Write(import, {});
    return seconds(Clock::now() - t0);
}

double convertReference(const TFiles& files, const QString& target) {
    QFile::remove(target);
    const QByteArray source = QFile::encodeName(files.reference);
    const QByteArray out = QFile::encodeName(target);
    const auto t0 = Clock::now();
    GDALDatasetH in = GDALOpenEx(source.constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    // Only the output format is given, so every column and row of the copy goes through unchanged.
    char* argv[] = {const_cast<char*>("-f"), const_cast<char*>("GPKG"), nullptr};
    GDALVectorTranslateOptions* opts = GDALVectorTranslateOptionsNew(argv, nullptr);
    int failed = 0;
    GDALDatasetH result = GDALVectorTranslate(out.constData(), nullptr, 1, &in, opts, &failed);
    GDALVectorTranslateOptionsFree(opts);
    if (result) GDALClose(result);
    GDALClose(in);
    return seconds(Clock::now() - t0);
}

void BM_ImportOneState(benchmark::State& state) {
    // The drivers must be registered before convertReference calls GDALOpenEx.
    GDALAllRegister();
    const TFiles& files = benchFiles();
    QTemporaryDir dir;
    double ours = 0, reference = 0;
    for (auto _ : state) {
        reference += convertReference(files, dir.filePath(QStringLiteral("ref.gpkg")));
        ours += importOurs(files, dir.filePath(QStringLiteral("atlas")));
    }
    state.counters["ratio"] = ours / reference;
    state.counters["ms"] = ours * 1000 / double(state.iterations());
    state.counters["ref_ms"] = reference * 1000 / double(state.iterations());
    state.counters["file_mb"] = double(files.size) / 1e6;
}
// Iterations repeat until the timed loop has run at least ten seconds.
BENCHMARK(BM_ImportOneState)->Unit(benchmark::kMillisecond)->MinTime(10.0);

void BM_ImportPeakMemory(benchmark::State& state) {
    const TFiles& files = benchFiles();
    QTemporaryDir dir;
    long peakKb = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral(VELMARIN_PEAKRSS),
                {QStringLiteral(VELMARIN_CLI), "import-results", "--atlas",
                 dir.filePath(QStringLiteral("atlas")), files.national, "--year", "2021",
                 "--office", "DF", "--state", QString::number(kState), "--sections",
                 files.sections});
        p.waitForFinished(-1);
        const QByteArray err = p.readAllStandardError();
        // A failed command skips the benchmark with its error output as the message.
        if (p.exitCode() != 0) state.SkipWithError(err.constData());
        // The last occurrence of the label is used, and 12 is that label's length, so the number
        // after it is read; if the label is absent, peakKb keeps its earlier value.
        const qsizetype at = err.lastIndexOf("peak_rss_kb ");
        if (at >= 0) peakKb = std::max(peakKb, err.mid(at + 12).trimmed().toLong());
        QDir(dir.filePath(QStringLiteral("atlas"))).removeRecursively();
    }
    state.counters["rss_mb"] = double(peakKb) / 1024.0;
    // Kilobytes times 1024 gives bytes, divided by the file's bytes; for example, 90,000 kB
    // against a 30 MB file gives about 3.07.
    state.counters["rss_ratio"] = double(peakKb) * 1024.0 / double(files.size);
}
BENCHMARK(BM_ImportPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
