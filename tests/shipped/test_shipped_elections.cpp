// The shipped elections: the catalogue config.xml and one table per
// election in db/.  Every table must load through the table cache, bind to
// a results server whose level totals add up, hold the fields the column
// definitions name, and cover the places of the map it is shown on.

#include "shipped.h"

#include "data/clientdatasetfactory.h"
#include "results/datamodule.h"
#include "results/resultsserver.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <set>

namespace vm::test {
namespace {

// One row of the catalogue as the tests read it; tipo is indexed by character below (second for
// ordinary, third for the district scope), and indexFields is a ';' list of the table's key
// fields.
struct TElectionInfo {
    int key, year;
    QString tipo, table, indexFields, plano;
};

class ShippedElections : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the catalogue and the tables are loaded a single time and
    // shared by every test through these static members.
    static void SetUpTestSuite() {
        module = new TTarvDataMod(QDir(ShippedBin()).filePath(QStringLiteral("config.xml")));
        tables = new TClientDatasetFactory;
        // Tables are opened by name relative to this folder; the factory keeps each one once
        // loaded, so later tests reuse the dataset Table returns.
        tables->SetFolder(QDir(ShippedBin()).filePath(QStringLiteral("db")));
        TClientDataSet& index = module->cdsTablesIndex();
        // The index must be set before the loop: the order of elections follows it, and the
        // calendar test reads the first and last entries as 1977 and 2012.
        index.SetIndexName(QStringLiteral("ForwardIndex"));
        // Each getter is called with -1 while the index cursor sits on a catalogue record, and one
        // TElectionInfo is kept per record.
        for (index.First(); !index.Eof(); index.Next())
            elections.push_back({module->Catalogue().GetKey(-1), module->GetAnioAsInt(-1),
                                 module->GetTipo(-1), module->GetNombreTabla(-1),
                                 module->GetIndexFields(-1), module->GetPlano(-1)});
    }
    // Deletes what SetUpTestSuite created and empties the list, so the statics do not carry over
    // into another run of the suite.
    static void TearDownTestSuite() {
        delete tables;
        delete module;
        elections.clear();
    }
    // Returns a reference owned by the factory, so the caller must not keep it past
    // TearDownTestSuite.
    static TSuperClientDataSet& Table(const TElectionInfo& e) {
        return tables->GetClientDataSet(e.table);
    }

    static TTarvDataMod* module;
    static TClientDatasetFactory* tables;
    static std::vector<TElectionInfo> elections;
};
TTarvDataMod* ShippedElections::module = nullptr;
TClientDatasetFactory* ShippedElections::tables = nullptr;
std::vector<TElectionInfo> ShippedElections::elections;

// Booth key of the current record; the high part (key >> 8) selects the booth kind in the booth
// test.
int Booth(TClientDataSet& t) {
    return t.FieldByName(QStringLiteral("CveCasilla")).AsInteger();
}

TEST_F(ShippedElections,
       CalendarCoversTheYearsWithSeveralElectionsInSomeYearsAndAnExtraordinaryOne) {
    ASSERT_GE(elections.size(), 40u);
    EXPECT_EQ(elections.front().year, 1977);
    EXPECT_EQ(elections.back().year, 2012);
    std::map<int, int> perYear;
    int extraordinary = 0;
    for (const auto& e : elections) {
        ++perYear[e.year];
        // A bool adds 0 or 1; a one-character tipo is never counted, and an ordinary election has
        // 'O' as its second character.
        extraordinary += e.tipo.size() > 1 && e.tipo[1] != u'O';
    }
    EXPECT_GE(extraordinary, 1);
    // Picks the year holding the most elections; its count must be exactly 3.
    EXPECT_EQ(std::max_element(perYear.begin(), perYear.end(),
                               [](auto& a, auto& b) { return a.second < b.second; })
                  ->second,
              3);
}

TEST_F(ShippedElections, EveryTableUsesEveryLoadPath) {
    std::set<QByteArray> kinds;
    for (const auto& e : elections) {
        QFile file(QDir(ShippedBin()).filePath(QStringLiteral("db/") + e.table));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << e.table.toStdString();
        // Five bytes are enough to tell apart "<?xml" and the two four-byte signatures.
        const QByteArray head = file.read(5);
        // An unknown head goes into the set as raw bytes, which makes the comparison fail and
        // shows those bytes in the output.
        kinds.insert(head.startsWith("SCDS")               ? "container"
                     : head.startsWith("<?xml")            ? "xml"
                     : head.startsWith("\x96\x19\xE0\xBD") ? "binary"
                                                           : head);
    }
    EXPECT_EQ(kinds, (std::set<QByteArray>{"binary", "container", "xml"}));
}

// Keys in order, then Instalada, the list or roll, parties, NoReg and Nulos:
// every field named by a column definition.
TEST_F(ShippedElections, TablesHoldTheirKeysInOrderAndOnlyDefinedFields) {
    for (const auto& e : elections) {
        SCOPED_TRACE(e.table.toStdString());
        TSuperClientDataSet& t = Table(e);
        // The key fields must be the table's first fields, in this order.
        const QStringList keys = e.indexFields.split(u';');
        for (int i = 0; i < keys.size(); ++i)
            EXPECT_EQ(t.Fields(i).FieldName(), keys[i]);
        // From 1991 on, tables are per booth: they have a Seccion key, an Instalada field and
        // ListaNominal; earlier tables use Padron.
        const bool booths = e.year >= 1991;
        // mid(2) is everything from the third character, so only a tipo whose tail is exactly "A"
        // may lack Distrito.
        EXPECT_EQ(keys.contains(QStringLiteral("Distrito")), e.tipo.mid(2) != QLatin1String("A"));
        EXPECT_EQ(keys.contains(QStringLiteral("Seccion")), booths);
        // f walks the fields that follow the keys: Instalada if there are booths, then the list or
        // roll.
        int f = int(keys.size());
        if (booths) {
            EXPECT_EQ(t.Fields(f++).FieldName(), QStringLiteral("Instalada"));
        }
        EXPECT_EQ(t.Fields(f).FieldName(),
                  booths ? QStringLiteral("ListaNominal") : QStringLiteral("Padron"));
        EXPECT_EQ(t.Fields(t.FieldCount() - 2).FieldName(), QStringLiteral("NoReg"));
        EXPECT_EQ(t.Fields(t.FieldCount() - 1).FieldName(), QStringLiteral("Nulos"));
        for (int i = 0; i < t.FieldCount(); ++i)
            EXPECT_TRUE(
                module->colListGlobalDefs().GetRSLVColumnasByFieldName(t.Fields(i).FieldName()))
                << t.Fields(i).FieldName().toStdString();
        // Fields named by the order string must exist; empty pieces from stray commas are skipped.
        for (const QString& name : module->GetOrden(e.key).split(u',', Qt::SkipEmptyParts))
            EXPECT_TRUE(t.FindField(name)) << name.toStdString();
    }
}

// The sum of the groups of every level is the state's total, and the
// state's total is the sum of the vote fields over the records.
TEST_F(ShippedElections, EveryServerActivatesAndItsLevelTotalsAddUp) {
    for (const auto& e : elections) {
        SCOPED_TRACE(e.table.toStdString());
        TSuperClientDataSet& t = Table(e);
        TRSLVResultadosServer server;
        server.SetColumnasList(&module->colListGlobalDefs());
        server.SetSourceDataSet(&t);
        ASSERT_NO_THROW(server.SetActive(true));
        ASSERT_TRUE(server.Active());
        double direct = 0;
        // Every field after the list or roll is a vote field, Nulos included. Instalada comes
        // before the list, so it is left out of the sum.
        const int firstVote = t.FieldByName(e.year >= 1991 ? QStringLiteral("ListaNominal")
                                                           : QStringLiteral("Padron"))
                                  .Index() +
                              1;
        for (t.First(); !t.Eof(); t.Next())
            for (int f = firstVote; f < t.FieldCount(); ++f)
                direct += t.Fields(f).AsFloat();
        server.First();
        // Level 0 on the first record is the state's group; its VotTot must equal the direct sum
        // exactly.
        const double state = *server.GetGroupAggregateValue(QStringLiteral("VotTot"), 0);
        EXPECT_EQ(state, direct);
        for (int level = 1; level <= server.GroupingColumnsCount(); ++level) {
            double sum = 0;
            QStringList previous;
            for (server.First(); !server.Eof(); server.Next()) {
                QStringList keys;
                // A group at this level is identified by the first `level` grouping fields.
                for (int k = 0; k < level; ++k)
                    keys << server.GetGroupingField(k).AsString();
                // Only the first record of each run of equal keys adds its group total. With keys
                // [5] on three consecutive records, group 5 is added once. This relies on records
                // of one group being adjacent.
                if (keys == previous) continue;
                previous = keys;
                sum += *server.GetGroupAggregateValue(QStringLiteral("VotTot"), level);
            }
            EXPECT_EQ(sum, state) << "level " << level;
        }
    }
}

// Booths: a few thousand per election, of every kind, some not installed,
// votes within the list except in special booths; turnout and void votes
// in their usual ranges.
TEST_F(ShippedElections, BoothsAreOfEveryKindAndVotesStayWithinTheList) {
    std::set<int> kinds;
    int notInstalled = 0;
    for (const auto& e : elections) {
        if (e.year < 1991) continue;
        SCOPED_TRACE(e.table.toStdString());
        TSuperClientDataSet& t = Table(e);
        if (e.tipo[1] == u'O') {
            EXPECT_GE(t.RecordCount(), 5000);
            EXPECT_LE(t.RecordCount(), 6500);
        }
        const int list = t.FieldByName(QStringLiteral("ListaNominal")).Index();
        double registered = 0, cast = 0, nulos = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            const int key = Booth(t);
            // Maps the booth key to a kind. Key 0 gives 0, key 5 gives 1 (5 >> 8 is 0), key 300
            // gives 2 (300 >> 8 is 1), key 65300 gives 4 (65300 >> 8 is 255), and any other high
            // part gives 3.
            kinds.insert(key == 0            ? 0
                         : (key >> 8) == 0   ? 1
                         : (key >> 8) == 1   ? 2
                         : (key >> 8) == 255 ? 4
                                             : 3);
            notInstalled += t.FieldByName(QStringLiteral("Instalada")).AsInteger() == 0;
            double votes = 0;
            for (int f = list + 1; f < t.FieldCount(); ++f)
                votes += t.Fields(f).AsFloat();
            // Kinds and not-installed booths are counted before this skip. Booths whose high part
            // is 1 may exceed their list and stay out of the turnout sums.
            if ((key >> 8) == 1) continue;
            ASSERT_LE(votes, t.Fields(list).AsFloat()) << Booth(t);
            registered += t.Fields(list).AsFloat();
            cast += votes;
            nulos += t.FieldByName(QStringLiteral("Nulos")).AsFloat();
        }
        // Ratios are taken per election over the booths that were not skipped.
        EXPECT_GT(cast / registered, 0.35);
        EXPECT_LT(cast / registered, 0.80);
        EXPECT_GT(nulos / cast, 0.01);
        EXPECT_LT(nulos / cast, 0.05);
    }
    // kinds and notInstalled build up across all booth elections, so only their union must show
    // every kind and at least one booth that was not installed.
    EXPECT_EQ(kinds, (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_GT(notInstalled, 0);
}

// Every section and municipality of the map is a key of every ordinary
// booth table, every district of the map a key of the tables whose map
// shows the districts of 2001.
TEST_F(ShippedElections, TablesCoverThePlacesOfTheMap) {
    // at() throws if a map record lacks the field, which fails the test.
    std::set<int> sections, municipalities, districts;
    for (const auto& n : Shapes(QStringLiteral("Secciones")).numbers)
        sections.insert(int(n.at(QStringLiteral("SECCION"))));
    for (const auto& n : Shapes(QStringLiteral("Municipios")).numbers)
        municipalities.insert(int(n.at(QStringLiteral("MUNICIPIO"))));
    for (const auto& n : Shapes(QStringLiteral("DtosLoc")).numbers)
        districts.insert(int(n.at(QStringLiteral("DISTRITO"))));
    for (const auto& e : elections) {
        // Only ordinary elections are compared with the map.
        if (e.tipo[1] != u'O') continue;
        SCOPED_TRACE(e.table.toStdString());
        TSuperClientDataSet& t = Table(e);
        std::set<int> s, m, d;
        for (t.First(); !t.Eof(); t.Next()) {
            m.insert(t.FieldByName(QStringLiteral("Municipio")).AsInteger());
            // FindField gives null for an absent field, so tables before 1991 leave s empty and
            // tables without districts leave d empty.
            if (TField* f = t.FindField(QStringLiteral("Seccion"))) s.insert(f->AsInteger());
            if (TField* f = t.FindField(QStringLiteral("Distrito"))) d.insert(f->AsInteger());
        }
        EXPECT_EQ(m, municipalities);
        if (e.year >= 1991) {
            EXPECT_EQ(s, sections);
        }
        // Districts are compared only for 'L' elections from 2001 on whose third character is not
        // 'A'.
        if (e.tipo[0] == u'L' && e.year >= 2001 && e.tipo[2] != u'A') {
            EXPECT_EQ(d, districts);
        }
    }
}

} // namespace
} // namespace vm::test
