#include "importresults/boothkey.h"
#include "importresults/resultsimport.h"

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Joins the test data folder, fixed at build time, with a file name.
QString data(const char* name) {
    return QStringLiteral(VELMARIN_TEST_DATA "/") + QLatin1String(name);
}

TResultsImport readFixture(int state) {
    TImportOptions options;
    options.file = data("nacional_2021.txt");
    options.year = 2021;
    options.office = QStringLiteral("DF");
    options.state = state;
    // The section table supplies each booth's municipality, which the test later checks as
    // municipality 2 for booth (3, 0x201).
    options.sectionMunicipality = ReadSectionTable(data("secciones.csv"));
    TResultsImport import(std::move(options), TAtlasColumns::Current());
    import.Read();
    return import;
}

} // namespace

// The fixture holds, for state 22, a booth not installed, a special booth,
// a row whose total disagrees and two whose votes exceed their list.
TEST(ResultsImport, ReportNamesEveryNotableBoothAndDropsNone) {
    const TResultsImport import = readFixture(22);
    const TImportReport& r = import.Report();
    EXPECT_EQ(r.headerLine, 4);
    EXPECT_EQ(r.rowsRead, 9);
    // Nine rows are read and seven taken for state 22; the per-type counts 3 + 2 + 1 + 1 add up to
    // the same seven booths.
    EXPECT_EQ(r.rowsTaken, 7);
    EXPECT_EQ(import.Booths().size(), 7u);
    EXPECT_EQ(r.boothsByType, (std::map<QChar, int>{{u'B', 3}, {u'C', 2}, {u'E', 1}, {u'S', 1}}));

    // The booth not installed is reported here and still kept: booth (2, 0) below is among the
    // seven, with installed false and a list of 420.
    ASSERT_EQ(r.withoutVotes.size(), 1u);
    EXPECT_EQ(r.withoutVotes[0].line, 9);
    EXPECT_EQ(r.withoutVotes[0].section, 2);
    EXPECT_EQ(r.withoutVotes[0].what, QStringLiteral("Casilla no instalada"));

    std::vector<qint64> lines;
    for (const TReportRow& row : r.disagreements)
        lines.push_back(row.line);
    EXPECT_EQ(lines, (std::vector<qint64>{10, 11, 12}));
    EXPECT_TRUE(r.disagreements[0].what.contains(QStringLiteral("205")));
    EXPECT_EQ(r.disagreements[0].booth, QStringLiteral("E1C1"));

    // Each fragment must appear in the rendered text; on failure the fragment and the whole text
    // are printed.
    const QString text = r.Text();
    for (const char* expected :
         {"Filas leídas: 9; tomadas para el estado 22: 7", "especiales 1",
          "nacional_2021.txt, línea 9, sección 2, casilla B: Casilla no instalada",
          "nacional_2021.txt, línea 10, sección 3, casilla E1C1", "PAN: votos -> PAN, suma 1570",
          "MC: votos -> PMC",
          "PVEM-PT-MORENA: votos -> CC_PVEM_PT_MORENA (candidatura común de "
          "PVEM, PT, MORENA, nueva)"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.toStdString();

    // The booths: keys, municipalities from the section table, the
    // special booth's empty list, the booth without votes not installed.
    auto booth = [&](int section, int key) -> const TImportedBooth& {
        for (const TImportedBooth& b : import.Booths())
            if (b.section == section && b.key == key) return b;
        throw std::runtime_error("no booth");
    };
    // The booth keyed 0x100 in section 1 is the special one: its list is 0, yet it counts as
    // installed.
    EXPECT_EQ(booth(1, 0x100).list, 0);
    EXPECT_TRUE(booth(1, 0x100).installed);
    EXPECT_FALSE(booth(2, 0).installed);
    EXPECT_EQ(booth(2, 0).list, 420);
    EXPECT_EQ(booth(3, 0x201).municipality, 2);
    EXPECT_EQ(booth(3, 0x201).district, 2);
    // In table order: district, municipality, section, booth.
    EXPECT_EQ(import.Booths().front().section, 1);
    EXPECT_EQ(import.Booths().back().section, 4);
}

TEST(ResultsImport, AFileOfSeveralStatesNeedsTheChoice) {
    try {
        // A state of -1 leaves the choice open, which the test expects to fail on this file.
        readFixture(-1);
        FAIL() << "no error";
    } catch (const EImportError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("línea 6, columna ID_ESTADO"))) << e.what();
    }
}
