// The program's stored column definitions: their order, representative
// rows in full, invariants of every row, headers, key texts, participation
// and shares, and damaged resources refused clearly.

#include "fakeserver.h"
#include "results/columnasitemgroup.h"
#include "results/columnaslist.h"
#include "results/commatext.h"
#include "results/definitionsloader.h"
#include "results/fieldvalue.h"
#include "results/placenames.h"
#include "results/resultserrors.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>

using namespace vm;
using namespace vm::test;

namespace {

// One definitions list is loaded once for the whole suite and freed after its last test; the tests
// here only read it.
class GlobalDefs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { defs = CreateGlobalColumnDefinitions().release(); }
    static void TearDownTestSuite() {
        delete defs;
        defs = nullptr;
    }
    // Numbers are 1-based, so At(1) is index 0, matching the row numbers used in the tables below.
    static TRSLVColumnasItem& At(int number) { return defs->GetRSLVColumnasByIndex(number - 1); }
    // Throws instead of returning null, so a missing column fails the test with its name rather
    // than dereferencing null.
    static TRSLVColumnasItem& Field(const char* name) {
        TRSLVColumnasItem* item = defs->GetRSLVColumnasByFieldName(name);
        if (!item) throw std::runtime_error(std::string("no column ") + name);
        return *item;
    }
    // Runs a raw value through the column's FieldGetText; display true asks for the display text,
    // false for the editing text.
    static QString Text(const char* field, const QString& value, bool display = true) {
        QString text;
        Field(field).FieldGetText(TRSLVTextFieldValue(value), text, display);
        return text;
    }

    static TRSLVColumnasList* defs;
};

TRSLVColumnasList* GlobalDefs::defs = nullptr;

// clang-format off
const char* const kStoredFields[] = {
    "Distrito", "Municipio", "Seccion", "CveCasilla", "Instalada", "ListaNominal", "Padron", "PAN",
    "AC", "PRI", "PRD", "CUPQ", "AM", "PC", "PVEM", "PT", "PPS", "PDM", "PCD", "PFCRN", "PARM",
    "DSPPN", "FPV", "UPQ", "PLM", "PMS", "PRT", "PSD", "PSDE", "PSN", "PST", "PCM", "PSUM", "PEM",
    "CONV", "UNO_PDM", "APM", "PMT", "PBT", "NA", "ASDC", "PAS", "MP", "FC", "CPRI", "FDN", "PM",
    "SM", "PMC", "C_PAN_NA", "C_PRI_PVEM", "C_PRD_PT", "C_PRD_CONV", "C_PRD_PT_CONV", "C_CM",
    "CC_PAN_NA", "CC_PAN_PRI", "CC_PAN_PRI_PVEM", "CC_PAN_PRI_PVEM_NA", "CC_PAN_PVEM",
    "CC_PAN_PRI_NA", "CC_PAN_PVEM_NA", "CC_PRI_PVEM", "CC_PRI_NA", "CC_PRI_PVEM_NA",
    "CC_PRI_PRD_PVEM_CONV_NA", "CC_PRD_PT", "CC_PRD_PT_CONV", "CC_PRD_PT_CONV_PAS", "CC_PRD_CONV",
    "CC_PT_CONV", "CC_PRD_PT_PMC", "NoReg", "Nulos", "VotTot"};
// clang-format on

struct Row {
    // Row number as passed to At, counted from 1.
    int number;
    const char* fieldName;
    TTipoCampo tipo;
    const char* acronimo;
    const char* nombre;
    int red, green, blue, imageIndex;
    const char* grouping;
    const char* miembros;
    // A null header or percent header means that row's header is not checked.
    const char* encabezado;
    const char* pctEncabezado;
    TOpciones opciones;
};

} // namespace

// 92 columns: the 75 stored rows, then 17 member sums, one for each stored row 56 to 72 (CC_PAN_NA
// up to CC_PRD_PT_PMC), numbered 76 to 92.
TEST_F(GlobalDefs, StoredDefinitionsInOrderThenTheMemberSums) {
    ASSERT_EQ(defs->ColumnCount(), 92);
    for (int i = 0; i < 75; ++i) {
        EXPECT_EQ(At(i + 1).ColumnKey(), kStoredFields[i]) << "row " << i + 1;
        EXPECT_FALSE(At(i + 1).EsGrupo()) << "row " << i + 1;
    }
    int number = 76;
    // i walks the stored rows 56 to 72 (indices 55 to 71) while number walks their sums from 76.
    for (int i = 55; i < 72; ++i, ++number) {
        const TRSLVColumnasItem& source = At(i + 1);
        // A reference dynamic_cast throws std::bad_cast if the column is not a group, which fails
        // the test.
        auto& sum = dynamic_cast<TRSLVColumnasItemGroup&>(At(number));
        const QString name = QStringLiteral("SUMA_") + kStoredFields[i];
        EXPECT_EQ(sum.Nombre(), name);
        EXPECT_EQ(sum.FieldName(), name);
        // A sum is found under its own SUMA_ field name yet keeps its source's column key.
        EXPECT_EQ(sum.ColumnKey(), kStoredFields[i]);
        EXPECT_EQ(sum.GroupSource(), &source);
        // Sums have no grouping, although their sources group into VotTot and VotVal.
        EXPECT_EQ(sum.Grouping(), "") << name.toStdString();
        EXPECT_EQ(sum.Acronimo(), source.Acronimo());
        EXPECT_EQ(sum.Encabezado(), source.Encabezado());
        EXPECT_EQ(sum.Color(), source.Color());
        EXPECT_EQ(sum.ImageIndex(), source.ImageIndex());
        EXPECT_EQ(sum.Tipo(), tcSumatoriaMiembros);
        // Expected members: the source candidacy first, then each party in its Miembros in order;
        // for CC_PAN_NA that is CC_PAN_NA, PAN, NA.
        TRSLVColumnList members{&At(i + 1)};
        for (const QString& member : SplitCommaText(source.Miembros()))
            members.push_back(defs->RSLVColumnas().GetItemByName(member));
        EXPECT_EQ(*sum.MemberItems(), members) << name.toStdString();
    }
}

// Compares eighteen chosen stored rows field by field, covering each kind: keys, roll counts,
// parties, coalitions, common candidacies and the totals.
TEST_F(GlobalDefs, RepresentativeRowsInFull) {
    const Row rows[] = {
        {1, "Distrito", tcLlave, "Distrito", "Distrito", 0, 0, 0, 0, "", "", "Distrito", "Distrito",
         opAgrupar},
        {3, "Seccion", tcLlave, "Sección", "Sección", 0, 0, 0, 0, "", "", "Seccion", "Seccion",
         opAgrupar},
        {4, "CveCasilla", tcLlave, "Casilla", "Casilla", 0, 0, 0, 0, "", "", "Casilla", "Casilla",
         opAgrupar | opCasilla},
        {5,
         "Instalada",
         tcLlave,
         "Instalada",
         "Instalada",
         0,
         0,
         0,
         0,
         "",
         "",
         "Instalada",
         "Instalada",
         {}},
        {6,
         "ListaNominal",
         tcPadron,
         "L.N.",
         "ListaNominal",
         128,
         64,
         0,
         1,
         "",
         "",
         "Lista Nominal",
         "Lista Nominal",
         {}},
        {7, "Padron", tcPadron, "Padron", "Padron", 128, 64, 0, 1, "", "", "Padrón", "Padrón", {}},
        {10,
         "PRI",
         tcPartido,
         "PRI",
         "PRI",
         65,
         168,
         2,
         13,
         "VotTot,VotVal",
         "",
         "Partido Revolucionario Institucional",
         "Partido Revolucionario Institucional",
         {}},
        {29,
         "PSDE",
         tcPartido,
         "PSD",
         "PSDE",
         128,
         0,
         0,
         47,
         "VotTot,VotVal",
         "",
         nullptr,
         nullptr,
         {}},
        {35,
         "CONV",
         tcPartido,
         "Convergencia",
         "CONV",
         255,
         128,
         0,
         6,
         "VotTot,VotVal",
         "",
         "Convergencia",
         "Convergencia",
         {}},
        {45,
         "CPRI",
         tcPartido,
         "PRI-PVEM",
         "PRI-PVEM",
         65,
         168,
         2,
         46,
         "VotTot,VotVal",
         "",
         nullptr,
         nullptr,
         {}},
        {46,
         "FDN",
         tcPartido,
         "FDN",
         "FDN",
         248,
         205,
         7,
         -1,
         "VotTot,VotVal",
         "",
         nullptr,
         nullptr,
         {}},
        {52,
         "C_PRD_PT",
         tcPartido,
         "C. PRD, PT",
         "C_PRD_PT",
         248,
         205,
         7,
         62,
         "VotTot,VotVal",
         "",
         "Coalición PRD y PT",
         "Coalición PRD y PT",
         {}},
        {56,
         "CC_PAN_NA",
         tcCandidaturaComun,
         "CC.PAN, NA",
         "CC_PAN_NA",
         149,
         168,
         210,
         51,
         "VotTot,VotVal",
         "PAN,NA",
         "Candidatura común PAN, Nueva Alianza",
         "Candidatura común PAN, Nueva Alianza",
         {}},
        {66,
         "CC_PRI_PRD_PVEM_CONV_NA",
         tcCandidaturaComun,
         "CC.PRI, PRD, PVEM, CONV, NA",
         "CC_PRI_PRD_PVEM_CONV_NA",
         141,
         155,
         76,
         -1,
         "VotTot,VotVal",
         "PRI,PRD,PVEM,CONV,NA",
         "Candidatura común PRI, PRD, PVEM, Convergencia, Nueva Alianza",
         nullptr,
         {}},
        {69,
         "CC_PRD_PT_CONV_PAS",
         tcCandidaturaComun,
         "CC.PRD, PT, CONV, PAS",
         "CC_PRD_PT_CONV_PAS",
         255,
         250,
         130,
         56,
         "VotTot,VotVal",
         "PRD,PT,CONV",
         nullptr,
         nullptr,
         {}},
        {73,
         "NoReg",
         tcNumerico,
         "NoReg",
         "NoReg",
         0,
         0,
         0,
         -1,
         "VotTot,VotVal",
         "",
         "Candidatos no registrados",
         "Candidatos no registrados",
         {}},
        {74,
         "Nulos",
         tcNumerico,
         "Nulos",
         "Nulos",
         0,
         0,
         0,
         -1,
         "VotTot",
         "",
         "Votos nulos",
         "Votos nulos",
         {}},
        {75,
         "VotTot",
         tcSumatoria,
         "VotTot",
         "VotosTotales",
         128,
         64,
         0,
         -1,
         "",
         "",
         "Votos totales",
         "Particip. electoral",
         {}},
    };
    // SCOPED_TRACE puts the field name on any failure inside the loop.
    for (const Row& r : rows) {
        const TRSLVColumnasItem& c = At(r.number);
        SCOPED_TRACE(r.fieldName);
        EXPECT_EQ(c.FieldName(), r.fieldName);
        EXPECT_EQ(c.Tipo(), r.tipo);
        EXPECT_EQ(c.Acronimo(), r.acronimo);
        EXPECT_EQ(c.Nombre(), r.nombre);
        // The expected color is built from the row's three components with RGBRef.
        EXPECT_EQ(c.Color(), RGBRef(r.red, r.green, r.blue));
        EXPECT_EQ(c.ImageIndex(), r.imageIndex);
        EXPECT_EQ(c.Grouping(), r.grouping);
        EXPECT_EQ(c.Miembros(), r.miembros);
        // Rows with a null header skip this check.
        if (r.encabezado) {
            EXPECT_EQ(c.Encabezado(), r.encabezado);
        }
        if (r.pctEncabezado) {
            EXPECT_EQ(c.PctEncabezado(), r.pctEncabezado);
        }
        // Option flags are compared as plain integers.
        EXPECT_EQ(int(c.Opciones()), int(r.opciones));
        // Every listed row has width 80.
        EXPECT_EQ(c.Width(), 80);
    }
    // Instalada carries its own tree options, while Distrito keeps the defaults.
    EXPECT_EQ(Field("Instalada").TreeOpts(),
              TColumnOption(coEnabled | coParentColor | coResizable));
    // Only two entries, yet the key texts test below reads value 7 as "Sí" too, through
    // Instalada's text handler.
    EXPECT_EQ(Field("Instalada").LookupList(), QStringList({"No", "Sí"}));
    EXPECT_EQ(Field("Distrito").TreeOpts(), DefaultTreeOpts);
    // These three keys turn their values into text with handlers, which the key texts test
    // exercises.
    EXPECT_TRUE(Field("Seccion").OnGetText && Field("CveCasilla").OnGetText &&
                Field("Instalada").OnGetText);
    // VotTot has a relative value (participation) and can be graphed; the key Distrito cannot.
    EXPECT_TRUE(Field("VotTot").OnGetRelativeValue);
    EXPECT_TRUE(Field("VotTot").CanGraph());
    EXPECT_FALSE(Field("Distrito").CanGraph());
}

// Checks, for each of the 75 stored rows, rules that the resource must keep.
TEST_F(GlobalDefs, InvariantsOfEveryStoredRow) {
    QSet<QString> names, fieldNames;
    for (int n = 1; n <= 75; ++n) {
        const TRSLVColumnasItem& c = At(n);
        SCOPED_TRACE(c.FieldName().toStdString());
        // Names and field names are unique ignoring case, since both sides of each check are
        // lowercased.
        EXPECT_FALSE(names.contains(c.Nombre().toLower()));
        EXPECT_FALSE(fieldNames.contains(c.FieldName().toLower()));
        names.insert(c.Nombre().toLower());
        fieldNames.insert(c.FieldName().toLower());
        // For stored rows the column key is the field name; only the member sums differ.
        EXPECT_EQ(c.ColumnKey(), c.FieldName());
        // No stored row is a denominator of participation or excluded from graphs, which agrees
        // with DenominadorPE being null below.
        EXPECT_FALSE(c.Opciones() & (opDenomParticip | opDontGraph));
        EXPECT_EQ(c.Width(), 80);
        EXPECT_EQ(c.OnSetText, nullptr);
        // Each member named in Miembros must be found by name, must be a party, and must have a
        // field name equal to its name.
        for (const QString& member : SplitCommaText(c.Miembros())) {
            const TRSLVColumnasItem* m = defs->RSLVColumnas().GetItemByName(member);
            ASSERT_NE(m, nullptr) << member.toStdString();
            EXPECT_EQ(m->Tipo(), tcPartido);
            EXPECT_EQ(m->FieldName(), m->Nombre());
        }
        // Parties, common candidacies and NoReg all group into VotTot and VotVal; Nulos, as the
        // rows table shows, groups only into VotTot.
        const bool competes = c.Tipo() == tcPartido || c.Tipo() == tcCandidaturaComun;
        if (competes || c.FieldName() == "NoReg") {
            EXPECT_EQ(c.Grouping(), "VotTot,VotVal");
        }
        if (competes) {
            EXPECT_NE(c.Encabezado(), c.FieldName());
        } // a full name, not the key
        // Only VotTot has a percent header of its own, "Particip. electoral".
        if (c.FieldName() != "VotTot") {
            EXPECT_EQ(c.PctEncabezado(), c.Encabezado());
        }
    }
    EXPECT_EQ(defs->RSLVColumnas().DenominadorPE(), nullptr);
}

// Headers of coalitions and common candidacies are made from the acronyms of
// the parties in their names.
TEST_F(GlobalDefs, CoalitionAndCandidacyHeaders) {
    for (int n = 1; n <= 75; ++n) {
        const TRSLVColumnasItem& c = At(n);
        const QString key = c.FieldName();
        QStringList parts;
        QString prefix;
        if (key.startsWith("CC_")) {
            // mid(3) drops "CC_"; each remaining part is a field name whose acronym goes into the
            // header, and Field throws if a part is no column.
            for (const QString& p : key.mid(3).split('_'))
                parts.append(Field(qPrintable(p)).Acronimo());
            EXPECT_EQ(c.Encabezado(), "Candidatura común " + parts.join(", ")) << key.toStdString();
        } else if (key.startsWith("C_") && key != "C_CM") {
            for (const QString& p : key.mid(2).split('_'))
                parts.append(Field(qPrintable(p)).Acronimo());
            // The last acronym is joined with " y ", the rest with commas.
            const QString last = parts.takeLast();
            EXPECT_EQ(c.Encabezado(), "Coalición " + parts.join(", ") + " y " + last)
                << key.toStdString();
        }
    }
    // CONV's acronym is "Convergencia", so C_PRD_PT_CONV gives PRD, PT, Convergencia and the
    // header "Coalición PRD, PT y Convergencia".
    EXPECT_EQ(Field("C_PRD_PT_CONV").Encabezado(), "Coalición PRD, PT y Convergencia");
}

TEST_F(GlobalDefs, LookupsOfTheEdgeCases) {
    // Lookup by field name ignores case: "suma_cc_pan_na" finds SUMA_CC_PAN_NA.
    TRSLVColumnasItem* sum = defs->GetRSLVColumnasByFieldName("suma_cc_pan_na");
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->ColumnKey(), "CC_PAN_NA");
    EXPECT_EQ(sum->Grouping(), "");
    const TRSLVColumnList members{&Field("CC_PAN_NA"), &Field("PAN"), &Field("NA")};
    EXPECT_EQ(*sum->MemberItems(), members);
    // Lookup through the definitions list finds "pri-pvem" by CPRI's name "PRI-PVEM", while
    // GetItemByName on the inner list does not.
    ASSERT_NE(defs->GetRSLVColumnasByName("pri-pvem"), nullptr);
    EXPECT_EQ(defs->GetRSLVColumnasByName("pri-pvem")->FieldName(), "CPRI");
    EXPECT_EQ(defs->RSLVColumnas().GetItemByName("pri-pvem"), nullptr);
    // "votostotales" matches VotTot's name "VotosTotales".
    EXPECT_EQ(defs->GetRSLVColumnasByName("votostotales"), &Field("VotTot"));
}

TEST_F(GlobalDefs, KeyTextsThroughTheDefinitions) {
    const TPlaceNames& places = TPlaceNames::Current();
    struct Case {
        const char* field;
        QString value;
        QString text;
    };
    // Distrito 24 names municipality 110 as its head town; 25 lies past the 25-entry list (indices
    // 0 to 24) and reads as the bare number.
    const Case cases[] = {
        {"Seccion", "1203", "Sección 1203"},
        {"Seccion", "-1", "Circunscripción uninominal"},
        {"CveCasilla", "290", "Especial RP3"},
        {"Instalada", "7", "Sí"},
        {"Instalada", "0", "No"},
        {"Distrito", "0", "Distrito inválido"},
        {"Distrito", "24", "Distrito 24. " + places.Municipality(110)},
        {"Distrito", "25", "25"},
        {"Municipio", "0", "Inválido"},
        {"Municipio", "1", places.Municipality(1)},
        {"Municipio", "113", places.Municipality(113)},
        {"Municipio", "999", "Mexicanos en el extranjero"},
        {"Municipio", "998", "Quenvarenses en el extranjero"},
        {"PAN", "120", "120"},
    };
    // The stream adds field and value to any failure message.
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.field, c.value), c.text) << c.field << " " << c.value.toStdString();
    // Key handlers give the same text for editing; lookup lists do not apply there.
    EXPECT_EQ(Text("CveCasilla", "290", false), "Especial RP3");
    // Municipio has no key handler, so its editing text is the bare number.
    EXPECT_EQ(Text("Municipio", "999", false), "999");
}

TEST_F(GlobalDefs, StoredLookupListsOfDistrictsAndMunicipalities) {
    const TPlaceNames& places = TPlaceNames::Current();
    const QStringList& districts = Field("Distrito").LookupList();
    // 25 entries: index 0 is the invalid text, and 1 to 24 are districts, each followed by its
    // head town's name, such as district 5 with municipality 8.
    ASSERT_EQ(districts.size(), 25);
    EXPECT_EQ(districts[0], "Distrito inválido");
    EXPECT_EQ(districts[1], "Distrito 1. " + places.Municipality(1));
    EXPECT_EQ(districts[5], "Distrito 5. " + places.Municipality(8));
    const QStringList& municipalities = Field("Municipio").LookupList();
    // 116 = the invalid entry, 113 municipalities and two abroad entries; entry 0 and the abroad
    // entries carry their keys as "key=name", since 999 and 998 are not their positions.
    ASSERT_EQ(municipalities.size(), 116);
    EXPECT_EQ(municipalities[0], "0=Inválido");
    for (int k = 1; k <= 113; ++k)
        EXPECT_EQ(municipalities[k], places.Municipality(k));
    EXPECT_EQ(municipalities[114], "999=Mexicanos en el extranjero");
    EXPECT_EQ(municipalities[115], "998=Quenvarenses en el extranjero");
}

// With these figures VotTot gives 600 over 1000 = 0.6 and PAN gives 150 over 600 = 0.25; PRI has
// no figures and gives NaN.
TEST_F(GlobalDefs, ParticipationAndSharesAgainstAServer) {
    FakeServer server;
    server.Group("VotTot", 1, 600);
    server.Group("VotVal", 1, 580);
    server.Sum("ListaNominal", 1, 1000);
    server.Sum("PAN", 1, 150);
    EXPECT_DOUBLE_EQ(Field("VotTot").DoGetRelativeValue(server, 1), 0.6);
    EXPECT_DOUBLE_EQ(Field("PAN").DoGetRelativeValue(server, 1), 0.25);
    EXPECT_TRUE(std::isnan(Field("PRI").DoGetRelativeValue(server, 1)));
}

// Each damaged resource must throw EColumnDefinitionsError with a message containing the expected
// part, and must leave the list empty.
TEST(ColumnDefinitionsResource, DamagedResourcesFailClearlyAndAddNothing) {
    // A complete party row that loads on its own; each damaged case is a copy of it with one
    // change.
    const QString good =
        R"({"fieldName": "PAN", "tipo": "tcPartido", "acronimo": "PAN", "nombre": "PAN",
            "encabezado": "Partido Acción Nacional", "pctEncabezado": "", "color": [0, 128, 255],
            "imageIndex": 2, "grouping": "VotTot,VotVal", "miembros": "", "opciones": [],
            "treeOpts": ["coVisible"]})";
    // Returns a copy of the good row with one substring replaced; the good row is not changed.
    auto with = [&](const QString& from, const QString& to) {
        QString row = good;
        row.replace(from, to);
        return row;
    };
    // A common candidacy whose second member is filled in through %1.
    const QString candidacy =
        R"({"fieldName": "CC", "tipo": "tcCandidaturaComun", "acronimo": "CC", "nombre": "CC",
            "encabezado": "", "pctEncabezado": "", "color": [0, 0, 0], "imageIndex": -1,
            "grouping": "", "miembros": "PAN,%1", "opciones": [], "treeOpts": []})";
    struct Case {
        QString json;
        QString message;
    };
    // The cases cover malformed JSON, a missing list, an unknown kind, a missing property, a short
    // color, a component of 256, unknown options, handlers, properties and districtings, repeated
    // names (ignoring case), and members that are undefined or not parties.
    const Case cases[] = {
        {"{\"columns\": [", "Malformed column definitions (test):"},
        {"{\"rows\": []}", "no list of columns"},
        {"{\"columns\": [" + with("\"tcPartido\"", "\"tcParty\"") + "]}",
         "row 1 (PAN), tipo: unknown kind \"tcParty\""},
        {"{\"columns\": [" + with("\"imageIndex\": 2,", "") + "]}",
         "row 1 (PAN), imageIndex: missing"},
        {"{\"columns\": [" + with("[0, 128, 255]", "[0, 128]") + "]}",
         "color: needs red, green and blue"},
        {"{\"columns\": [" + with("[0, 128, 255]", "[0, 128, 256]") + "]}",
         "components must be integers"},
        {"{\"columns\": [" + with("[\"coVisible\"]", "[\"coHidden\"]") + "]}",
         "treeOpts: unknown option \"coHidden\""},
        {"{\"columns\": [" + with("\"opciones\": []", "\"opciones\": \"opAgrupar\"") + "]}",
         "opciones: not a list"},
        {"{\"columns\": [" + with("\"miembros\"", "\"members\"") + "]}",
         "members: unknown property"},
        {"{\"columns\": [" +
             with("\"miembros\": \"\"", "\"miembros\": \"\", \"onGetText\": \"nada\"") + "]}",
         "onGetText: unknown handler \"nada\""},
        {"{\"columns\": [" +
             with("\"miembros\": \"\"", "\"miembros\": \"\", \"lookupList\": {\"places\": "
                                        "\"districts\", \"districting\": \"LOC1900\"}") +
             "]}",
         "no districting \"LOC1900\""},
        {"{\"columns\": [" + good + "," + with("\"nombre\": \"PAN\"", "\"nombre\": \"pan\"") + "]}",
         "row 2: name \"pan\" repeated"},
        {"{\"columns\": [" + good + "," + with("\"nombre\": \"PAN\"", "\"nombre\": \"Otro\"") +
             "]}",
         "field name \"PAN\" repeated"},
        {"{\"columns\": [" + good + "," + candidacy.arg("NA") + "]}",
         "row 2: member \"NA\" is no party"},
        {"{\"columns\": [" + good + "," + candidacy.arg("CC") + "]}", "member \"CC\" is no party"},
    };
    for (const Case& c : cases) {
        TRSLVColumnasList list;
        try {
            LoadColumnDefinitions(list, c.json.toUtf8(), "test", TPlaceNames::Current(),
                                  TColumnHandlers::KeyTexts());
            // Reaching this line means the damaged resource loaded.
            ADD_FAILURE() << "accepted: " << c.json.toStdString();
        } catch (const EColumnDefinitionsError& e) {
            EXPECT_TRUE(e.message().contains(c.message))
                << e.what() << "\nexpected: " << c.message.toStdString();
        }
        // A failed load adds no column, however far it got.
        EXPECT_EQ(list.ColumnCount(), 0);
    }
    // Stored options survive the option rules: a denominator of participation
    // and a grouping key keep theirs.
    const QString nominal = with("\"tcPartido\"", "\"tcPadron\"")
                                .replace("\"opciones\": []", "\"opciones\": [\"opDenomParticip\"]");
    const QString key = with("\"PAN\"", "\"Distrito\"")
                            .replace("\"tcPartido\"", "\"tcLlave\"")
                            .replace("\"opciones\": []", "\"opciones\": [\"opAgrupar\"]");
    TRSLVColumnasList options;
    LoadColumnDefinitions(options, ("{\"columns\": [" + nominal + "," + key + "]}").toUtf8(),
                          "test", TPlaceNames::Current(), {});
    // The stored options survive loading: the first row is the denominator and the second is
    // grouped.
    EXPECT_TRUE(options.GetRSLVColumnasByIndex(0).EsDenomPE());
    EXPECT_TRUE(options.GetRSLVColumnasByIndex(1).EsAgregado());

    TRSLVColumnasList list;
    LoadColumnDefinitions(list, ("{\"columns\": [" + good + "]}").toUtf8(), "test",
                          TPlaceNames::Current(), {});
    ASSERT_EQ(list.ColumnCount(), 1);
    // Tree options come from the resource, and the empty percent header takes the header's text.
    EXPECT_EQ(list.GetRSLVColumnasByIndex(0).TreeOpts(), TColumnOption(coVisible));
    EXPECT_EQ(list.GetRSLVColumnasByIndex(0).PctEncabezado(), "Partido Acción Nacional");

    // An atlas made by importing results has no place names yet: its district
    // column has no names to list, and the definitions still load.
    TRSLVColumnasList numbered;
    // Place names are empty here, so the district column gets an empty lookup list instead of the
    // error an unknown districting raised above.
    LoadColumnDefinitions(
        numbered,
        ("{\"columns\": [" +
         with("\"miembros\": \"\"", "\"miembros\": \"\", \"lookupList\": {\"places\": "
                                    "\"districts\", \"districting\": \"LOC2001\"}") +
         "]}")
            .toUtf8(),
        "test", TPlaceNames(), {});
    ASSERT_EQ(numbered.ColumnCount(), 1);
    EXPECT_TRUE(numbered.GetRSLVColumnasByIndex(0).LookupList().isEmpty());
}

// Each damaged place-names resource must throw EColumnDefinitionsError with the expected text.
TEST(PlaceNamesResource, DamagedPlaceNamesFailClearly) {
    struct Case {
        QByteArray json;
        QString message;
    };
    // The last case fails because "A" is the only municipality, so head town 2 has no
    // municipality.
    const Case cases[] = {
        {"[", "Malformed place names (p):"},
        {R"({"municipalities": []})", "no municipalities"},
        {R"({"municipalities": ["A", ""]})", "municipality 2 has no name"},
        {R"({"municipalities": ["A"], "abroad": [{"key": "x", "name": "B"}]})",
         "numeric key and a name"},
        {R"({"municipalities": ["A"], "districtings": {"L": {"numerals": "greek", "headTowns": [1]}}})",
         "numerals must be"},
        {R"({"municipalities": ["A"], "districtings": {"L": {"numerals": "roman", "headTowns": [1, 2]}}})",
         "districting L: head town 2 is no municipality number"},
    };
    for (const Case& c : cases) {
        try {
            // "p" is the source name that the "Malformed place names (p):" message quotes.
            TPlaceNames::FromJson(c.json, "p");
            ADD_FAILURE() << "accepted: " << c.json.toStdString();
        } catch (const EColumnDefinitionsError& e) {
            EXPECT_TRUE(e.message().contains(c.message)) << e.what();
        }
    }
}
