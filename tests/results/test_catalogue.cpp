// The election catalogue and the data module's catalogue queries, headers
// and district names, over a small catalogue of our own (data/config.xml).

#include "data/catalogue.h"
#include "data/catalogueyears.h"
#include "results/columnaslist.h"
#include "results/datamodule.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;

namespace {

const QString kConfig = QStringLiteral(VELMARIN_TEST_DATA "/config.xml");

std::vector<int> Keys(TClientDataSet& ds) {
    std::vector<int> keys;
    for (ds.First(); !ds.Eof(); ds.Next())
        keys.push_back(ds.FieldByName(QStringLiteral("Key")).AsInteger());
    return keys;
}

QStringList Distritos(TTarvDataMod& dm) {
    return dm.colListGlobalDefs()
        .GetRSLVColumnasByFieldName(QStringLiteral("Distrito"))
        ->LookupList();
}

} // namespace

// The printed footer names the years from the oldest to the newest election.
TEST(Catalogue, YearsSpanTheOldestToTheNewestElection) {
    TElectionCatalogue catalogue;
    EXPECT_FALSE(CatalogueYears(catalogue).has_value());
    catalogue.Open(kConfig);
    EXPECT_EQ(CatalogueYears(catalogue), (std::pair{1977, 2012}));
}

TEST(Catalogue, IndexesOrderByYearThenPrecedence) {
    TElectionCatalogue catalogue;
    catalogue.Open(kConfig);
    TClientDataSet& ds = catalogue.cdsTablesIndex();
    EXPECT_EQ(ds.IndexName(), QStringLiteral("BackwardsIndex"));
    EXPECT_EQ(Keys(ds), (std::vector<int>{7, 8, 10, 11, 9, 5, 6, 12, 4, 3, 2, 1}));
    ds.SetIndexName(QStringLiteral("ForwardIndex"));
    EXPECT_EQ(Keys(ds), (std::vector<int>{1, 2, 4, 3, 12, 6, 5, 10, 11, 9, 7, 8}));
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("Tipo")).ReadOnly());
}

TEST(Catalogue, QueriesByKey) {
    TTarvDataMod dm(kConfig);
    struct Case {
        int key;
        const char* anio;
        const char* tipo;
        bool local;
        TTipoEleccion eleccion;
        const char* plano;
        bool hide;
        const char* tabla;
    };
    const Case cases[] = {
        {4, "1983", "LOD", true, teDiputadosLocal, "LOC80", false, "dip1983.cds"},
        {2, "1979", "FOD", false, teDiputadosFederal, "FED79", false, "fed1979.cds"},
        {9, "2011", "LEA", true, teAyuntamiento, "MUN", false, "ext2011.bin"},
        {3, "1983", "LOA", true, teAyuntamiento, "MUN*", true, "ayu1983.cds"},
        {8, "2012", "FOS", false, teSenadores, "FED05*", true, "sen2012.cds"},
        {5, "2001", "LOG", true, teGobernador, "LOC01", false, "gob2001.cds"},
        {7, "2012", "FOP", false, tePresidente, "FED05", false, "pres2012.cds"},
        {12, "1990", "X", false, teIndefinido, "", false, "otra1990.cds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(dm.LocateTableIndexRecord(c.key));
        EXPECT_EQ(dm.GetAnio(c.key), QLatin1String(c.anio));
        EXPECT_EQ(dm.GetAnioAsInt(c.key), QByteArray(c.anio).toInt());
        EXPECT_EQ(dm.GetTipo(c.key), QLatin1String(c.tipo));
        EXPECT_EQ(dm.GetEsTipoLocal(c.key), c.local);
        EXPECT_EQ(dm.GetTipoEleccion(c.key), c.eleccion);
        EXPECT_EQ(dm.GetPlano(c.key), QLatin1String(c.plano));
        EXPECT_EQ(dm.HidePlano(c.key), c.hide);
        EXPECT_EQ(dm.GetNombreTabla(c.key), QLatin1String(c.tabla));
    }
    EXPECT_EQ(dm.GetDescripcion(1), QStringLiteral("Diputados Locales"));
    EXPECT_EQ(dm.GetComentarios(1), QStringLiteral("Primera elección del atlas"));
    EXPECT_EQ(dm.GetComentarios(2), QString());
    EXPECT_EQ(dm.GetGrupo(6), QStringLiteral("PS"));
    EXPECT_EQ(dm.GetIndexFields(6), QStringLiteral("Distrito;Municipio;Seccion;CveCasilla"));
    EXPECT_EQ(dm.GetOrden(6), QString());
}

// A key of -1 answers for the record the cursor stands on; an unknown key
// leaves the cursor there and answers for it too.
TEST(Catalogue, CurrentRecordAndUnknownKeys) {
    TTarvDataMod dm(kConfig);
    EXPECT_EQ(dm.GetDescripcion(9), QStringLiteral("Ayuntamiento extraordinario"));
    EXPECT_TRUE(dm.LocateTableIndexRecord(-1));
    EXPECT_EQ(dm.GetAnioAsInt(-1), 2011);
    EXPECT_EQ(dm.GetTipo(-1), QStringLiteral("LEA"));
    EXPECT_FALSE(dm.LocateTableIndexRecord(999));
    EXPECT_EQ(dm.GetNombreTabla(999), QStringLiteral("ext2011.bin"));
}

// An election read as a value leaves the shared cursor where it stands; the
// values agree with the per-field queries, and the lists follow the indexes.
TEST(Catalogue, ElectionsAsValues) {
    TTarvDataMod dm(kConfig);
    EXPECT_EQ(dm.GetDescripcion(9), QStringLiteral("Ayuntamiento extraordinario"));
    const std::optional<TElection> governor = dm.Election(5);
    ASSERT_TRUE(governor.has_value());
    EXPECT_EQ(dm.Catalogue().GetKey(-1), 9); // not moved
    EXPECT_EQ(governor->key, 5);
    EXPECT_EQ(governor->year, 2001);
    EXPECT_EQ(governor->type, QStringLiteral("LOG"));
    EXPECT_EQ(governor->table, dm.GetNombreTabla(5));
    EXPECT_EQ(governor->group, dm.GetGrupo(5));
    EXPECT_EQ(governor->map, QStringLiteral("LOC01"));
    EXPECT_EQ(governor->Caption(), dm.GetDescripcion(5) + QStringLiteral(", 2001"));
    EXPECT_TRUE(governor->IsLocal());
    EXPECT_FALSE(dm.Election(999).has_value());
    EXPECT_EQ(dm.GetHeader(QStringLiteral("&tipo; &anio;"), *governor),
              dm.GetHeader(QStringLiteral("&tipo; &anio;"), 5));

    const int standing = dm.Catalogue().GetKey(-1); // the per-field queries moved it
    std::vector<int> backwards, forwards;
    for (const TElection& e : dm.Catalogue().Elections(TElectionCatalogue::kBackwardsIndex))
        backwards.push_back(e.key);
    for (const TElection& e : dm.Catalogue().Elections(TElectionCatalogue::kForwardIndex))
        forwards.push_back(e.key);
    EXPECT_EQ(backwards, (std::vector<int>{7, 8, 10, 11, 9, 5, 6, 12, 4, 3, 2, 1}));
    EXPECT_EQ(forwards, (std::vector<int>{1, 2, 4, 3, 12, 6, 5, 10, 11, 9, 7, 8}));
    EXPECT_EQ(dm.Catalogue().GetKey(-1), standing);
    EXPECT_EQ(dm.cdsTablesIndex().IndexName(), QStringLiteral("BackwardsIndex"));
}

TEST(Catalogue, Headers) {
    TTarvDataMod dm(kConfig);
    const QString mask = QStringLiteral("Quenvaro, resultados de &elecc; de &tipo;, &anio;");
    struct Case {
        QString mask;
        int key;
        QString header;
    };
    const Case cases[] = {
        {mask, 10, QStringLiteral("Quenvaro, resultados de la elección de Gobernador, 2011")},
        {mask, 11, QStringLiteral("Quenvaro, resultados de las elecciones de Ayuntamientos, 2011")},
        {mask, 7, QStringLiteral("Quenvaro, resultados de la elección de Presidente, 2012")},
        {mask, 2,
         QStringLiteral("Quenvaro, resultados de las elecciones de Diputados Federales, 1979")},
        {QStringLiteral("&ELECC; &Tipo; &ANIO; &anio;"), 4,
         QStringLiteral("las elecciones Diputados Locales 1983 1983")},
        {QStringLiteral("[&tipo;] &anio;"), 12, QStringLiteral("[] 1990")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dm.GetHeader(c.mask, c.key), c.header) << c.key;
}

TEST(Catalogue, DistrictNamesFollowTheActiveElection) {
    TTarvDataMod dm(kConfig);
    const TDistrictNamesHolder& holder = dm.distritosNamesStrHoldr();
    struct Case {
        int key;
        const char* list; // nullptr: the names in place stay
    };
    // Councils and unknown kinds keep what the previous election chose.
    const Case cases[] = {
        {4, "LOC1980"}, {3, nullptr},   {1, "LOC1977"}, {5, "LOC2001"}, {2, "FED1979"},
        {12, nullptr},  {6, "FED1997"}, {7, "FED2005"}, {9, nullptr},   {8, "FED2005"},
    };
    QStringList expected = Distritos(dm);
    for (const Case& c : cases) {
        dm.SetActiveResultsKey(c.key);
        if (c.list) expected = holder.StringsByName(QLatin1String(c.list));
        EXPECT_EQ(dm.ActiveResultsKey(), c.key);
        EXPECT_EQ(Distritos(dm), expected) << c.key;
    }
    EXPECT_EQ(holder.StringsByName(QStringLiteral("LOC2001")).size(), 26); // 24 and two entries
}

TEST(Catalogue, MissingOrInvalidCatalogueStopsWithTheMessage) {
    QTemporaryDir dir;
    QFile source(kConfig);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray good = source.readAll();
    QByteArray missingField = good;
    missingField.replace("attrname=\"Plano\"", "attrname=\"Plan\"");
    QByteArray wrongType = good;
    wrongType.replace("attrname=\"Anio\" fieldtype=\"i4\"",
                      "attrname=\"Anio\" fieldtype=\"string\" WIDTH=\"4\"");
    QByteArray duplicateKey = good;
    duplicateKey.replace("Key=\"12\"", "Key=\"1\"");
    QByteArray duplicateYear = good;
    duplicateYear.replace("Key=\"8\" Anio=\"2012\" Tipo=\"FOS\" Precedencia=\"2\"",
                          "Key=\"8\" Anio=\"2012\" Tipo=\"FOS\" Precedencia=\"1\"");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"truncated.xml", good.left(good.size() / 2)},
        {"empty.xml", QByteArray()},
        {"text.xml", QByteArray("no es un paquete")},
        {"field.xml", missingField},
        {"type.xml", wrongType},
        {"key.xml", duplicateKey},
        {"year.xml", duplicateYear},
    };
    const QString message = QStringLiteral("¡Fue imposible encontrar el archivo de configuración "
                                           "\"config.xml\"!\rImposible continuar");
    auto expectFailure = [&](const QString& path) {
        try {
            TTarvDataMod dm(path);
            ADD_FAILURE() << "opened " << path.toStdString();
        } catch (const ECatalogueError& e) {
            EXPECT_EQ(e.message(), message);
            EXPECT_FALSE(e.Detail().isEmpty());
        }
    };
    expectFailure(dir.filePath(QStringLiteral("missing.xml")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.bytes, good);
        const QString path = dir.filePath(QLatin1String(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        expectFailure(path);
    }
}

TEST(Catalogue, FailedOpenLeavesNoCatalogue) {
    TElectionCatalogue catalogue;
    catalogue.Open(kConfig);
    EXPECT_THROW(catalogue.Open(QStringLiteral("/nonexistent/config.xml")), ECatalogueError);
    EXPECT_FALSE(catalogue.IsOpen());
    EXPECT_FALSE(catalogue.LocateTableIndexRecord(1));
    EXPECT_EQ(catalogue.GetDescripcion(1), QString());
}
