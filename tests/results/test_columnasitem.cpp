// One column definition: names and headers, defaults, options, derived
// kinds, lookup lists, text handlers and relative values.

#include "fakeserver.h"
#include "results/columnaslist.h"
#include "results/fieldvalue.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vm;
using namespace vm::test;

namespace {

struct Names {
    QString acronimo, nombre, fieldName, encabezado, columnKey;
};

Names NamesOf(const TRSLVColumnasItem& item) {
    return {item.Acronimo(), item.Nombre(), item.FieldName(), item.Encabezado(), item.ColumnKey()};
}

void ExpectNames(const TRSLVColumnasItem& item, const Names& expected, const char* label) {
    const Names actual = NamesOf(item);
    EXPECT_EQ(actual.acronimo, expected.acronimo) << label;
    EXPECT_EQ(actual.nombre, expected.nombre) << label;
    EXPECT_EQ(actual.fieldName, expected.fieldName) << label;
    EXPECT_EQ(actual.encabezado, expected.encabezado) << label;
    EXPECT_EQ(actual.columnKey, expected.columnKey) << label;
}

} // namespace

TEST(ColumnasItem, NamesFillEachOtherButOnlyTheWrittenFieldNameIsStored) {
    TRSLVColumnasList list;
    TRSLVColumnas& cols = list.RSLVColumnas();

    TRSLVColumnasItem& byAcronym = cols.Add();
    byAcronym.SetAcronimo("X");
    ExpectNames(byAcronym, {"X", "X", "X", "X", ""}, "acronym only");

    TRSLVColumnasItem& byName = cols.Add();
    byName.SetNombre("N");
    ExpectNames(byName, {"N", "N", "N", "N", ""}, "name only");

    TRSLVColumnasItem& byField = cols.Add();
    byField.SetFieldName("F");
    ExpectNames(byField, {"F", "F", "F", "F", "F"}, "field name only");

    // The field name falls back on the acronym for parties, on the name otherwise.
    TRSLVColumnasItem& party = cols.Add();
    party.SetTipo(tcPartido);
    party.SetNombre("Y");
    party.SetAcronimo("Z");
    ExpectNames(party, {"Z", "Y", "Z", "Y", ""}, "party");

    TRSLVColumnasItem& count = cols.Add();
    count.SetTipo(tcNumerico);
    count.SetNombre("Y");
    count.SetAcronimo("Z");
    ExpectNames(count, {"Z", "Y", "Y", "Y", ""}, "count");
}

TEST(ColumnasItem, HeadersFallBackAndStoredValuesWin) {
    TRSLVColumnasList list;
    TRSLVColumnasItem& item = list.RSLVColumnas().Add();
    EXPECT_EQ(item.DisplayName(), "TRSLVColumnasItem");
    item.SetNombre("VotosTotales");
    EXPECT_EQ(item.PctEncabezado(), "VotosTotales");
    item.SetEncabezado("Votos totales");
    EXPECT_EQ(item.PctEncabezado(), "Votos totales");
    item.SetPctEncabezado("Particip. electoral");
    EXPECT_EQ(item.Encabezado(), "Votos totales");
    EXPECT_EQ(item.PctEncabezado(), "Particip. electoral");
    EXPECT_EQ(item.DisplayName(), "VotosTotales");
    // A later name does not replace the written header.
    item.SetNombre("Otro");
    EXPECT_EQ(item.Encabezado(), "Votos totales");
}

TEST(ColumnasItem, DefaultsOfANewDefinition) {
    TRSLVColumnasList list;
    const TRSLVColumnasItem& item = list.RSLVColumnas().Add();
    EXPECT_EQ(item.Tipo(), tcIndefinido);
    EXPECT_EQ(item.ImageIndex(), -1);
    EXPECT_EQ(item.Width(), 80);
    EXPECT_EQ(item.Color(), 0u);
    EXPECT_EQ(item.TreeOpts(), TColumnOption(coEnabled | coParentColor | coResizable | coVisible));
    EXPECT_EQ(int(item.TreeOpts()), 0x00B4); // the bit positions of the table's column options
    EXPECT_EQ(item.Opciones(), TOpciones());
    EXPECT_EQ(item.ItemGroup(), nullptr);
    EXPECT_EQ(item.MemberItems(), nullptr);
    EXPECT_FALSE(item.EsGrupo());
}

TEST(ColumnasItem, GroupingAndBoothOptionsBelongToKeysUnlessLoading) {
    struct Case {
        TTipoCampo tipo;
        TOpciones written;
        bool loading;
        TOpciones expected;
    };
    const Case cases[] = {
        {tcLlave, opAgrupar | opCasilla, false, opAgrupar | opCasilla},
        {tcPadron, opAgrupar, false, {}},
        {tcPartido, opCasilla | opDontGraph, false, opDontGraph},
        {tcIndefinido, opAgrupar | opCasilla, true, opAgrupar | opCasilla},
        {tcNumerico, opDenomParticip, false, {}},
    };
    for (const Case& c : cases) {
        TRSLVColumnasList list;
        TRSLVColumnasItem& item = list.RSLVColumnas().Add();
        item.SetTipo(c.tipo);
        if (c.loading) {
            TRSLVColumnasList::TLoadingScope scope(list);
            item.SetOpciones(c.written);
        } else {
            item.SetOpciones(c.written);
        }
        EXPECT_EQ(int(item.Opciones()), int(c.expected)) << "kind " << c.tipo;
    }
}

TEST(ColumnasItem, OnlyOneDenominatorOfParticipation) {
    TRSLVColumnasList list;
    TRSLVColumnas& cols = list.RSLVColumnas();
    TRSLVColumnasItem& nominal = cols.AddRSLVColumn("ListaNominal", tcPadron, opDenomParticip);
    EXPECT_TRUE(nominal.EsDenomPE());
    EXPECT_EQ(cols.DenominadorPE(), &nominal);

    TRSLVColumnasItem& roll = cols.AddRSLVColumn("Padron", tcPadron, opDenomParticip);
    EXPECT_TRUE(roll.EsDenomPE());
    EXPECT_FALSE(nominal.Opciones().testFlag(opDenomParticip));
    EXPECT_EQ(cols.DenominadorPE(), &roll);

    // A claim that does not hold (no registered voters) leaves the others alone.
    TRSLVColumnasItem& party = cols.AddRSLVColumn("PAN", tcPartido, opDenomParticip);
    EXPECT_FALSE(party.Opciones().testFlag(opDenomParticip));
    EXPECT_EQ(cols.DenominadorPE(), &roll);
}

TEST(ColumnasItem, AddRSLVColumnUsesTheNameAsFieldNameWhenNoneIsGiven) {
    TRSLVColumnasList list;
    TRSLVColumnas& cols = list.RSLVColumnas();
    TRSLVColumnasItem& key = cols.AddRSLVColumn("Distrito", tcLlave, opAgrupar);
    EXPECT_EQ(key.ColumnKey(), "Distrito");
    EXPECT_TRUE(key.EsAgregado());
    TRSLVColumnasItem& named = cols.AddRSLVColumn("VotosTotales", "VotTot", tcSumatoria, {});
    EXPECT_EQ(named.FieldName(), "VotTot");
    EXPECT_EQ(named.Acronimo(), "VotosTotales");
    EXPECT_TRUE(named.EsSumatoria());
    EXPECT_EQ(named.Index(), 1);
}

TEST(ColumnasItem, DerivedKinds) {
    TRSLVColumnasList list;
    TRSLVColumnas& cols = list.RSLVColumnas();
    TRSLVColumnasItem& booth = cols.AddRSLVColumn("CveCasilla", tcLlave, opAgrupar | opCasilla);
    TRSLVColumnasItem& installed = cols.AddRSLVColumn("Instalada", tcLlave, {});
    TRSLVColumnasItem& party = cols.AddRSLVColumn("PRI", tcPartido, {});
    TRSLVColumnasItem& members = cols.AddRSLVColumn("SUMA", tcSumatoriaMiembros, {});
    EXPECT_TRUE(booth.EsAgregado() && booth.EsCasilla() && booth.EsLlave());
    EXPECT_TRUE(installed.EsLlave());
    EXPECT_FALSE(installed.EsAgregado());
    EXPECT_TRUE(party.EsPartido() && party.EsGraficable() && party.EsMapeable());
    EXPECT_FALSE(booth.EsMapeable());
    // Only a total proper is a sum; a plain definition of the member-sum kind is not mappable.
    EXPECT_FALSE(members.EsSumatoria());
    EXPECT_FALSE(members.EsMapeable());
}

TEST(ColumnasItem, MainGroupAndCanGraph) {
    struct Case {
        QString grouping;
        TOpciones opciones;
        bool handler;
        QString mainGroup;
        bool canGraph;
    };
    const Case cases[] = {
        {"VotTot", {}, false, "VotTot", true},
        {"VotTot,VotVal", {}, false, "VotTot", true},
        {"", {}, false, "", false},
        {"", {}, true, "", true},
        {"VotTot,VotVal", opDontGraph, true, "VotTot", false},
    };
    for (const Case& c : cases) {
        TRSLVColumnasList list;
        TRSLVColumnasItem& item = list.RSLVColumnas().AddRSLVColumn("PAN", tcPartido, c.opciones);
        item.SetGrouping(c.grouping);
        if (c.handler) item.OnGetRelativeValue = [](TRSLVValueSource&, int, double&) {};
        EXPECT_EQ(item.MainGroup(), c.mainGroup) << c.grouping.toStdString();
        EXPECT_EQ(item.CanGraph(), c.canGraph) << c.grouping.toStdString() << " " << c.handler;
    }
}

TEST(ColumnasItem, LookupListGivesDisplayTextsOnly) {
    TRSLVColumnasList list;
    TRSLVColumnasItem& item = list.RSLVColumnas().AddRSLVColumn("Municipio", tcLlave, opAgrupar);
    item.SetLookupList({"0=Inválido", "A", "B", "999 = Fuera ", "998="});
    struct Case {
        QString value;
        bool display;
        QString text;
    };
    const Case cases[] = {
        {"2", true, "B"},        {"0", true, "Inválido"}, {"7", true, "7"},
        {"-1", true, "-1"},      {"2", false, "2"},       {"x", true, "0=Inválido"},
        {"999 ", true, "Fuera"}, // the name matches as written, blanks and all
        {"998", true, "998"},    // an empty value falls back on the position
    };
    for (const Case& c : cases) {
        QString text;
        item.FieldGetText(TRSLVTextFieldValue(c.value), text, c.display);
        EXPECT_EQ(text, c.text) << c.value.toStdString();
    }
    QString text;
    // Only the first entry of a name counts, even when its value is empty.
    item.SetLookupList({"A", "1=", "1=Uno"});
    item.FieldGetText(TRSLVTextFieldValue("1"), text, true);
    EXPECT_EQ(text, "1=");
    item.SetLookupList({});
    item.FieldGetText(TRSLVTextFieldValue("2"), text, true);
    EXPECT_EQ(text, "2");
}

TEST(ColumnasItem, NameLookupIgnoresLetterCase) {
    TRSLVColumnasList list;
    TRSLVColumnasItem& item = list.RSLVColumnas().AddRSLVColumn("Distrito", tcLlave, opAgrupar);
    item.SetLookupList({"Distrito inválido", "Distrito 1. Uno", "999=Voto en el extranjero"});
    QString text;
    item.FieldGetText(TRSLVTextFieldValue(999), text, true);
    EXPECT_EQ(text, "Voto en el extranjero");
    item.SetLookupList({"a=Alfa"});
    item.FieldGetText(TRSLVTextFieldValue("A"), text, true);
    EXPECT_EQ(text, "Alfa");
}

TEST(ColumnasItem, TextHandlersSeeTheLookedUpText) {
    TRSLVColumnasList list;
    TRSLVColumnasItem& item = list.RSLVColumnas().AddRSLVColumn("Instalada", tcLlave, {});
    item.SetLookupList({"No", "Sí"});
    QString seen;
    bool seenDisplay = true;
    item.OnGetText = [&](TRSLVColumnasItem& column, const TRSLVFieldValue& field, QString& text,
                         bool display) {
        EXPECT_EQ(&column, &item);
        EXPECT_EQ(field.AsInteger(), 1);
        seen = text;
        seenDisplay = display;
        text += "!";
    };
    QString text;
    item.FieldGetText(TRSLVTextFieldValue(1), text, false);
    EXPECT_EQ(seen, "1");
    EXPECT_FALSE(seenDisplay);
    EXPECT_EQ(text, "1!");
    item.FieldGetText(TRSLVTextFieldValue(1), text, true);
    EXPECT_EQ(seen, "Sí");
    EXPECT_EQ(text, "Sí!");

    QString written;
    TRSLVTextFieldValue field("5");
    item.FieldSetText(field, "ignored without handler");
    item.OnSetText = [&](TRSLVColumnasItem&, TRSLVFieldValue&, const QString& t) { written = t; };
    item.FieldSetText(field, "7");
    EXPECT_EQ(written, "7");
}

TEST(ColumnasItem, RelativeValueIsAShareOfTheMainGroup) {
    TRSLVColumnasList list;
    TRSLVColumnasItem& pan = list.RSLVColumnas().AddRSLVColumn("PAN", tcPartido, {});
    pan.SetGrouping("VotTot,VotVal");
    FakeServer server;
    server.Sum("PAN", 1, 25);
    server.Group("VotTot", 1, 100);
    server.Sum("PAN", 2, 10);
    server.Group("VotTot", 2, 0); // a zero total
    server.Sum("PAN", 3, 10);
    server.Group("VotTot", 3, kNaN); // a total without value
    server.Sum("PAN", 4, 10);        // no total at all
    server.Group("VotTot", 5, 100);  // no value of the party
    server.Sum("PAN", 6, 0);
    server.Group("VotTot", 6, 0);

    EXPECT_DOUBLE_EQ(pan.DoGetRelativeValue(server, 1), 0.25);
    for (int level : {2, 3, 4, 6})
        EXPECT_EQ(pan.DoGetRelativeValue(server, level), kInf) << level;
    EXPECT_TRUE(std::isnan(pan.DoGetRelativeValue(server, 5)));

    // A handler decides alone, starting from the absolute value.
    pan.OnGetRelativeValue = [](TRSLVValueSource&, int level, double& value) {
        value = value * 1000 + level;
    };
    EXPECT_DOUBLE_EQ(pan.DoGetRelativeValue(server, 1), 25001);
    EXPECT_TRUE(std::isnan(pan.DoGetRelativeValue(server, 5)));
}
