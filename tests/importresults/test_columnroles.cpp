/*
 * Checks how the headers of a results file become column roles. RecogniseColumns matches each
 * header, for a given year, against the atlas's current columns (TAtlasColumns::Current) and
 * returns one TColumnAssignment per header, found here by header text. For a vote column the
 * assignment also carries a field name, whether the column is a common candidacy and its members,
 * and whether the atlas lacks it. A TImportMapping parsed from JSON is applied afterwards and
 * overrides those guesses, and ToJson writes assignments back in a form that FromJson reads to the
 * same roles. The booth key helpers turn a type, number and contiguous count into an integer key
 * and back through its text form.
 */
#include "importresults/boothkey.h"
#include "importresults/columnroles.h"
#include "importresults/importmapping.h"

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Returns the first assignment whose header matches exactly, so with repeated headers only the
// first is reachable. A missing header throws std::runtime_error, which gtest reports as a failure
// of the whole test rather than of one case.
const TColumnAssignment& column(const std::vector<TColumnAssignment>& columns,
                                const QString& header) {
    for (const TColumnAssignment& c : columns)
        if (c.header == header) return c;
    throw std::runtime_error("no column " + header.toStdString());
}

// One header line of the 2021 national file, split on '|' into 38 headers.
const char* const k2021 =
    "CLAVE_CASILLA|CLAVE_ACTA|ID_ESTADO|NOMBRE_ESTADO|ID_DISTRITO|NOMBRE_DISTRITO|SECCION|"
    "ID_CASILLA|TIPO_CASILLA|EXT_CONTIGUA|CASILLA|NUM_ACTA_IMPRESO|PAN|PRI|PRD|PVEM|PT|MC|MORENA|"
    "PES|RSP|FXM|CI|PAN-PRI-PRD|PAN-PRI|PAN-PRD|PRI-PRD|PVEM-PT-MORENA|PVEM-PT|PVEM-MORENA|"
    "PT-MORENA|CANDIDATO/A NO REGISTRADO/A|VOTOS NULOS|TOTAL_VOTOS_CALCULADOS|"
    "LISTA_NOMINAL_CASILLA|OBSERVACIONES|MECANISMOS_TRASLADO|FECHA_HORA";

} // namespace

TEST(ColumnRoles, The2021NationalHeader) {
    const auto atlas = TAtlasColumns::Current();
    const auto columns = RecogniseColumns(QString::fromLatin1(k2021).split(u'|'), 2021, atlas);
    struct TCase {
        const char* header;
        TColumnRole role;
        const char* field;
    };
    // Non-vote roles expect an empty field. MC expects PMC, the field the atlas already knows the
    // party by. A candidacy's field is CC_ followed by the members, with dashes turned into
    // underscores.
    const TCase cases[] = {
        {"ID_ESTADO", TColumnRole::Estado, ""},
        {"ID_DISTRITO", TColumnRole::Distrito, ""},
        {"SECCION", TColumnRole::Seccion, ""},
        {"ID_CASILLA", TColumnRole::IdCasilla, ""},
        {"TIPO_CASILLA", TColumnRole::TipoCasilla, ""},
        {"EXT_CONTIGUA", TColumnRole::ExtContigua, ""},
        {"CASILLA", TColumnRole::Ignorar, ""}, // the type comes apart
        {"CLAVE_CASILLA", TColumnRole::Ignorar, ""},
        {"PAN", TColumnRole::Votos, "PAN"},
        {"MC", TColumnRole::Votos, "PMC"},        // known by its older field
        {"MORENA", TColumnRole::Votos, "MORENA"}, // new
        {"CI", TColumnRole::Votos, "CI"},
        {"PVEM-PT-MORENA", TColumnRole::Votos, "CC_PVEM_PT_MORENA"},
        {"PAN-PRI", TColumnRole::Votos, "CC_PAN_PRI"}, // the atlas's own candidacy
        {"CANDIDATO/A NO REGISTRADO/A", TColumnRole::NoRegistrados, ""},
        {"VOTOS NULOS", TColumnRole::Nulos, ""},
        {"TOTAL_VOTOS_CALCULADOS", TColumnRole::Total, ""},
        {"LISTA_NOMINAL_CASILLA", TColumnRole::ListaNominal, ""},
        {"OBSERVACIONES", TColumnRole::Observaciones, ""},
        {"FECHA_HORA", TColumnRole::Ignorar, ""},
        {"NUM_ACTA_IMPRESO", TColumnRole::Ignorar, ""},
    };
    for (const TCase& c : cases) {
        const TColumnAssignment& a = column(columns, QString::fromUtf8(c.header));
        EXPECT_EQ(a.role, c.role) << c.header;
        EXPECT_EQ(a.field, QString::fromLatin1(c.field)) << c.header;
    }
    // The candidacy keeps its members in header order. It is new, while PAN-PRI is not, so isNew
    // follows what the atlas holds, not the shape of the header.
    const auto& morena = column(columns, QStringLiteral("PVEM-PT-MORENA"));
    EXPECT_TRUE(morena.candidacy && morena.isNew);
    EXPECT_EQ(morena.members, (QStringList{"PVEM", "PT", "MORENA"}));
    EXPECT_FALSE(column(columns, QStringLiteral("PAN-PRI")).isNew);
    EXPECT_TRUE(column(columns, QStringLiteral("MORENA")).isNew);
    EXPECT_FALSE(column(columns, QStringLiteral("MC")).isNew);
}

TEST(ColumnRoles, OlderHeadersAndTheirAlternatives) {
    const auto atlas = TAtlasColumns::Current();
    // Mixed case and accents, and two section columns ("seccion" and "Sección").
    // CABECERA_DISTRITAL sits beside "Distrito", which is the one expected to take the district
    // role.
    const QStringList header = {"ID_ESTADO",
                                "CABECERA_DISTRITAL",
                                "Distrito",
                                "seccion",
                                "Casilla",
                                "LISTA_NOMINAL",
                                "PSD",
                                "PANAL",
                                "PRI_PVEM",
                                "NUM_VOTOS_CAN_NREG",
                                "NUM_VOTOS_NULOS",
                                "TOTAL_VOTOS",
                                "Sección"};
    auto columns = RecogniseColumns(header, 2009, atlas);
    EXPECT_EQ(column(columns, "Distrito").role, TColumnRole::Distrito);
    EXPECT_EQ(column(columns, "seccion").role, TColumnRole::Seccion);
    // Only one column may be the section: the later "Sección" falls back to Ignorar.
    EXPECT_EQ(column(columns, "Sección").role, TColumnRole::Ignorar); // one section column
    EXPECT_EQ(column(columns, "Casilla").role, TColumnRole::Casilla);
    // The year chooses the field: PSD becomes PSDE in 2009 but stays PSD in 1982.
    EXPECT_EQ(column(columns, "PSD").field, QStringLiteral("PSDE")); // the 2009 party
    EXPECT_EQ(column(columns, "PANAL").field, QStringLiteral("NA"));
    EXPECT_EQ(column(columns, "PRI_PVEM").field, QStringLiteral("CC_PRI_PVEM"));
    EXPECT_EQ(column(columns, "NUM_VOTOS_CAN_NREG").role, TColumnRole::NoRegistrados);
    EXPECT_EQ(column(columns, "TOTAL_VOTOS").role, TColumnRole::Total);
    // In 1982 PSD is the party of that name.
    EXPECT_EQ(column(RecogniseColumns(header, 1982, atlas), "PSD").field, QStringLiteral("PSD"));
}

TEST(ColumnRoles, AMappingOverridesAndIsWrittenBack) {
    const auto atlas = TAtlasColumns::Current();
    // ZONA_ELECTORAL, NUEVO and X are unknown headers; the mapping below gives each its role.
    const QStringList header = {"ZONA_ELECTORAL", "PRI_PVEM", "NUEVO", "X"};
    auto columns = RecogniseColumns(header, 2012, atlas);
    EXPECT_EQ(column(columns, "ZONA_ELECTORAL").role, TColumnRole::Ignorar);
    // The mapping's headers match despite case, spaces and dashes: "zona electoral" reaches
    // ZONA_ELECTORAL and "pri-pvem" reaches PRI_PVEM. Giving a leader and others makes PRI_PVEM a
    // coalition, so candidacy turns false.
    const TImportMapping mapping = TImportMapping::FromJson(
        R"({"columns": [{"header": "zona electoral", "role": "seccion"},
                        {"header": "pri-pvem", "role": "votos", "field": "C_PRI_PVEM",
                         "leader": "PRI", "others": ["PVEM"]},
                        {"header": "NUEVO", "role": "votos", "color": "#102030", "name": "Nuevo"},
                        {"header": "X", "role": "ignorar"}]})",
        QStringLiteral("m.json"));
    mapping.Apply(columns, atlas, QStringLiteral("f.txt"));
    EXPECT_EQ(column(columns, "ZONA_ELECTORAL").role, TColumnRole::Seccion);
    const auto& coalition = column(columns, "PRI_PVEM");
    EXPECT_EQ(coalition.field, QStringLiteral("C_PRI_PVEM"));
    EXPECT_FALSE(coalition.candidacy);
    EXPECT_EQ(coalition.leader, QStringLiteral("PRI"));
    // The mapping's colour "#102030" is read as the bytes 0x10, 0x20 and 0x30.
    EXPECT_EQ(column(columns, "NUEVO").color, RGBRef(0x10, 0x20, 0x30));
    EXPECT_EQ(column(columns, "X").role, TColumnRole::Ignorar);

    // What is written reads back to the same roles.
    auto again = RecogniseColumns(header, 2012, atlas);
    TImportMapping::FromJson(TImportMapping::ToJson(columns), QStringLiteral("w.json"))
        .Apply(again, atlas, QStringLiteral("f.txt"));
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(again[i].role, columns[i].role) << i;
        EXPECT_EQ(again[i].field, columns[i].field) << i;
        EXPECT_EQ(again[i].leader, columns[i].leader) << i;
    }
}

TEST(ColumnRoles, MappingErrorsNameTheFileAndEntry) {
    const auto atlas = TAtlasColumns::Current();
    // One columns list serves every case, since a failing Apply is expected to throw before it
    // changes anything checked here.
    auto columns = RecogniseColumns({"SECCION", "PAN"}, 2012, atlas);
    const struct {
        const char* json;
        const char* expected;
    } cases[] = {
        {R"({"columns": [{"header": "FALTA", "role": "votos"}]})", "\"FALTA\""},
        {R"({"columns": [{"header": "PAN", "role": "partido"}]})", "\"partido\""},
        {R"({"columns": [{"header": "PAN", "role": "votos", "color": "azul"}]})", "color"},
        {R"({"columnas": []})", "columns"},
        {"{", "JSON"},
    };
    for (const auto& c : cases) {
        try {
            TImportMapping::FromJson(c.json, QStringLiteral("m.json"))
                .Apply(columns, atlas, "f.txt");
            // Reached only when nothing threw. ADD_FAILURE records the failure and lets the loop
            // go on to the next case.
            ADD_FAILURE() << c.json;
        } catch (const EImportError& e) {
            // Every message must begin with the mapping's file name and quote the part of the
            // entry at fault.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("m.json"))) << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected))) << e.what();
        }
    }
}

TEST(BoothKey, FormsOfTheBoothKey) {
    struct TCase {
        const char* type;
        int number, contiguous;
        int key;
    };
    // Long and short type names give the same key: "B" and "Básica" both give 0, and "S" 1 and
    // "Especial" 2 give neighbouring keys 0x100 and 0x101. Each key must also survive the trip
    // through BoothKeyText and back.
    const TCase parts[] = {{"B", 1, 0, 0},        {"Básica", 1, 0, 0}, {"C", 3, 0, 3},
                           {"contigua", 2, 0, 2}, {"S", 1, 0, 0x100},  {"Especial", 2, 0, 0x101},
                           {"E", 2, 1, 0x301},    {"E", 1, 0, 0x200},  {"M", 3, 0, 0xFF02}};
    for (const TCase& c : parts) {
        const auto type = BoothTypeLetter(QString::fromUtf8(c.type));
        ASSERT_TRUE(type) << c.type;
        EXPECT_EQ(BoothKey(*type, c.number, c.contiguous), c.key) << c.type << c.number;
        EXPECT_EQ(BoothKeyFromText(BoothKeyText(c.key)), c.key);
    }
    // The parser also takes a combined form, where E01C02 gives 0x202, and a spelled-out form,
    // where "Contigua 4" gives 4.
    EXPECT_EQ(BoothKeyFromText("E01C02"), 0x202);
    EXPECT_EQ(BoothKeyFromText("Contigua 4"), 4);
    // Rejected: an unknown letter, empty text, a number of zero and a contiguous number of 300.
    // Each gives an empty result, which tests as false.
    for (const char* bad : {"Z1", "", "C0", "C300", "S0"})
        EXPECT_FALSE(BoothKeyFromText(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(BoothTypeLetter(QStringLiteral("Q")));
}
