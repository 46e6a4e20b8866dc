// A table bound to the column definitions: its fields show the definitions'
// texts, labels and visibility.

#include "dataset/clientdataset.h"
#include "dataset/field.h"
#include "results/columnaslist.h"
#include "results/definitionsloader.h"
#include "results/fieldbinding.h"
#include "results/placenames.h"

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Builds one field definition for the fixture's table; size stays 0 unless given, and only the
// string field "Clave" passes one (8).
TFieldDef Def(const char* name, TFieldType type, int size = 0) {
    TFieldDef def;
    def.name = QLatin1String(name);
    def.type = type;
    def.size = size;
    return def;
}

// A booth table of two records bound to the global definitions.
class BoundTable : public ::testing::Test {
protected:
    // Every field is hidden before binding, so the test that finds them all visible shows
    // visibility is set by the bound definitions. Binding runs after both records are posted.
    void SetUp() override {
        defs = CreateGlobalColumnDefinitions();
        table.FieldDefs() = {
            Def("Municipio", TFieldType::ftInteger), Def("Seccion", TFieldType::ftInteger),
            Def("CveCasilla", TFieldType::ftWord),   Def("Instalada", TFieldType::ftSmallint),
            Def("PAN", TFieldType::ftInteger),       Def("Clave", TFieldType::ftString, 8)};
        table.CreateDataSet();
        AddRecord(999, 1203, 290, 1, 40, "x");
        // The second record holds the edge values: section -1, booth 0, not installed, and a booth
        // key stored as the text "12".
        AddRecord(7, -1, 0, 0, 0, "12");
        for (int i = 0; i < table.FieldCount(); ++i) {
            TField& field = table.Fields(i);
            field.SetVisible(false);
            // "Clave" is bound to the CveCasilla definition, so a booth key held as text goes
            // through the same key texts as the integer CveCasilla field.
            const char* column = field.FieldName() == "Clave" ? "CveCasilla" : nullptr;
            TRSLVColumnasItem* item =
                defs->GetRSLVColumnasByFieldName(column ? column : field.FieldName());
            // Every name used here must have a definition in the global list, because the returned
            // item is dereferenced.
            BindColumnToField(*item, field);
        }
        // The cursor returns to the first record, so each test starts on 999 / 1203 / 290.
        table.First();
    }

    void AddRecord(int municipio, int seccion, int casilla, int instalada, int pan,
                   const char* clave) {
        table.Append();
        table.FieldByName("Municipio").SetAsInteger(municipio);
        table.FieldByName("Seccion").SetAsInteger(seccion);
        table.FieldByName("CveCasilla").SetAsInteger(casilla);
        table.FieldByName("Instalada").SetAsInteger(instalada);
        table.FieldByName("PAN").SetAsInteger(pan);
        table.FieldByName("Clave").SetAsString(clave);
        table.Post();
    }

    // Owned by the fixture for the whole test, since the tests reach its items after SetUp.
    std::unique_ptr<TRSLVColumnasList> defs;
    TClientDataSet table;
};

} // namespace

TEST_F(BoundTable, FieldsShowTheDefinitionsTexts) {
    EXPECT_EQ(table.FieldByName("Municipio").DisplayText(), "Mexicanos en el extranjero");
    // Text keeps the raw number; only DisplayText goes through the definition's lookup list.
    EXPECT_EQ(table.FieldByName("Municipio").Text(), "999");
    EXPECT_EQ(table.FieldByName("Seccion").DisplayText(), "Sección 1203");
    EXPECT_EQ(table.FieldByName("CveCasilla").DisplayText(), "Especial RP3");
    EXPECT_EQ(table.FieldByName("Instalada").DisplayText(), "Sí");
    EXPECT_EQ(table.FieldByName("PAN").DisplayText(), "40");
    // A key held as text that is no number reads as key 0 instead of failing.
    EXPECT_EQ(table.FieldByName("Clave").DisplayText(), "Básica");
    table.Next();
    EXPECT_EQ(table.FieldByName("Municipio").DisplayText(), TPlaceNames::Current().Municipality(7));
    EXPECT_EQ(table.FieldByName("Seccion").DisplayText(), "Circunscripción uninominal");
    // Instalada's key handler gives "No" even for the editing text, unlike Municipio, whose Text
    // stayed "999".
    EXPECT_EQ(table.FieldByName("Instalada").Text(), "No");
    EXPECT_EQ(table.FieldByName("Clave").DisplayText(), "Contígua 12");
}

TEST_F(BoundTable, LabelsAndVisibilityComeFromTheDefinitions) {
    EXPECT_EQ(table.FieldByName("PAN").DisplayLabel(), "Partido Acción Nacional");
    // The label is the definition's header, which for Seccion is the key itself.
    EXPECT_EQ(table.FieldByName("Seccion").DisplayLabel(), "Seccion");
    EXPECT_EQ(table.FieldByName("CveCasilla").DisplayLabel(), "Casilla");
    for (int i = 0; i < table.FieldCount(); ++i)
        EXPECT_TRUE(table.Fields(i).Visible());
}

TEST_F(BoundTable, WrittenTextGoesToTheDefinitionOnly) {
    TRSLVColumnasItem& pan = *defs->GetRSLVColumnasByFieldName("PAN");
    QString received;
    // The handler records the incoming text together with the value the field holds at that
    // moment.
    pan.OnSetText = [&](TRSLVColumnasItem&, TRSLVFieldValue& field, const QString& text) {
        received = text + "/" + field.AsString();
    };
    table.Edit();
    table.FieldByName("PAN").SetText("55");
    // "55/40" shows the handler got the new text while the field still held 40.
    EXPECT_EQ(received, "55/40");
    // The value is unchanged because the handler takes the text and nothing writes it to the
    // field.
    EXPECT_EQ(table.FieldByName("PAN").AsInteger(), 40);
    // The edit is dropped, so the record stays as it was posted.
    table.Cancel();
}
