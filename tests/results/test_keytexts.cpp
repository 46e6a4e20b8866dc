// Key texts and participation: booth texts, the handlers of the key
// columns, and the district name lists chosen by election.

#include "fakeserver.h"
#include "results/columnaslist.h"
#include "results/districtnames.h"
#include "results/fieldvalue.h"
#include "results/keytexts.h"
#include "results/placenames.h"
#include "results/resultserrors.h"
#include "results/tipoeleccion.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vm;
using namespace vm::test;

// CasillaText splits a key into a high part and a low byte: 0 is the basic booth, 1–255
// contiguous, 256–287 special, 288–319 RP and 320–351 MR (each numbered 1–32), and 352–511
// undefined. From 512, the high byte minus one is the extraordinary number and a nonzero low byte
// adds a contiguous part, as in 770 = 3·256 + 2 giving "Extraordinaria 2 - Contígua 2".
// 65280–65287 are counting tables 1–8, and anything above, or negative, is undefined.
TEST(KeyTexts, BoothTexts) {
    struct Case {
        int key;
        const char* text;
    };
    const Case cases[] = {
        {0, "Básica"},
        {1, "Contígua 1"},
        {5, "Contígua 5"},
        {255, "Contígua 255"},
        {256, "Especial 1"},
        {257, "Especial 2"},
        {287, "Especial 32"},
        {288, "Especial RP1"},
        {290, "Especial RP3"},
        {319, "Especial RP32"},
        {320, "Especial MR1"},
        {351, "Especial MR32"},
        {352, "Indefinida"}, // special booths beyond the majority range
        {511, "Indefinida"},
        {512, "Extraordinaria 1"},
        {770, "Extraordinaria 2 - Contígua 2"},
        {0xFE00, "Extraordinaria 253"},
        {0xFEFF, "Extraordinaria 253 - Contígua 255"},
        {65280, "Mesa de escrutinio y cómputo 1"},
        {65281, "Mesa de escrutinio y cómputo 2"},
        {65287, "Mesa de escrutinio y cómputo 8"},
        {65288, "Indefinida"},
        {65535, "Indefinida"},
        {65536, "Indefinida"}, // not a 16-bit key
        {-1, "Indefinida"},
    };
    // Each key is streamed into the failure message, so a failing case names its key.
    for (const Case& c : cases)
        EXPECT_EQ(CasillaText(c.key), QString::fromUtf8(c.text)) << c.key;
}

// CveCasillaAsString counts every special booth straight on from 256, with no RP or MR forms, so
// 290 is "Especial 35" and not "RP3". Key 65280 is undefined in both forms. The compact form uses
// the letters B, C, S and X with the numbers run together.
TEST(KeyTexts, PlainBoothTextsLongAndCompact) {
    struct Case {
        int key;
        const char* longText;
        const char* compact;
    };
    const Case cases[] = {
        {0, "Básica", "B"},
        {3, "Contígua 3", "C3"},
        {256, "Especial 1", "S1"},
        {290, "Especial 35", "S35"},
        {769, "Extraordinaria 2 - Contígua 1", "X2C1"},
        {768, "Extraordinaria 2", "X2"},
        {65280, "Indefinida", "Indefinida"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CveCasillaAsString(c.key, false), QString::fromUtf8(c.longText)) << c.key;
        EXPECT_EQ(CveCasillaAsString(c.key, true), QString::fromUtf8(c.compact)) << c.key;
    }
}

TEST(KeyTexts, SectionBoothAndInstalledHandlers) {
    TRSLVColumnasList list;
    // The handlers take a column item as an argument, so an empty one is added to a fresh list.
    TRSLVColumnasItem& column = list.RSLVColumnas().Add();
    struct Case {
        TRSLVOnFieldGetTextEvent handler;
        int value;
        QString text;
    };
    // Column 2 writes section texts, with -1 standing for the single-member constituency. Column 3
    // writes booth texts, as CasillaText does. Column 4 gives "Sí" for any nonzero value, and 7
    // counts as well as 1.
    const Case cases[] = {
        {colListGlobalDefsRSLVColumnas2GetText, 1203, "Sección 1203"},
        {colListGlobalDefsRSLVColumnas2GetText, 0, "Sección 0"},
        {colListGlobalDefsRSLVColumnas2GetText, -1, "Circunscripción uninominal"},
        {colListGlobalDefsRSLVColumnas3GetText, 257, "Especial 2"},
        {colListGlobalDefsRSLVColumnas4GetText, 1, "Sí"},
        {colListGlobalDefsRSLVColumnas4GetText, 7, "Sí"},
        {colListGlobalDefsRSLVColumnas4GetText, 0, "No"},
    };
    for (const Case& c : cases)
        for (bool display : {true, false}) {
            // The text starts as the plain number, so each check shows that the handler replaced
            // it and did not leave it.
            QString text = QString::number(c.value);
            c.handler(column, TRSLVTextFieldValue(c.value), text, display);
            EXPECT_EQ(text, c.text) << c.value << " display " << display;
        }
}

// The handler divides the votes by the level's ListaNominal sum, or by Padron where the level has
// no list, and writes the share back into the votes variable. That is why the lambda returns that
// variable.
TEST(KeyTexts, ParticipationOverNominalListOrRoll) {
    FakeServer server;
    auto participation = [&](double votes, int level) {
        colListGlobalDefsRSLVColumnas46GetRelativeValue(server, level, votes);
        return votes;
    };
    server.Sum("ListaNominal", 0, 1000);
    server.Sum("Padron", 0, 2000);
    // 600 / 1000 = 0.6: the roll of 2000 at the same level is ignored.
    EXPECT_DOUBLE_EQ(participation(600, 0), 0.6); // the nominal list first
    EXPECT_TRUE(std::isnan(participation(kNaN, 0)));
    server.Sum("ListaNominal", 1, 0);
    // A list summing to zero gives 600 / 0 = infinity.
    EXPECT_EQ(participation(600, 1), kInf);
    EXPECT_TRUE(std::isnan(participation(kNaN, 1))); // no votes to share, whatever the list
    server.Sum("ListaNominal", 2, kNaN);
    // A NaN list sum also gives infinity, not NaN, so it is treated like a zero list.
    EXPECT_EQ(participation(600, 2), kInf);
    server.Sum("Padron", 3, 1200); // a table with the roll only
    // With the roll only, 600 / 1200 = 0.5.
    EXPECT_DOUBLE_EQ(participation(600, 3), 0.5);
    EXPECT_TRUE(std::isnan(participation(600, 4))); // neither
}

// Governor and local-deputy elections take LOC1977 for 1977–1979, LOC1980 for 1980–2000, and
// LOC2001 from 2001 and also before 1977. Federal kinds take FED1979 for 1979–1996, FED1997 for
// 1997–2004, and FED2005 from 2005 and before 1979. Council and undefined kinds give an empty
// name.
TEST(DistrictNames, ChoiceByElectionKindAndYear) {
    struct Case {
        TTipoEleccion tipo;
        int year;
        const char* list;
    };
    const Case cases[] = {
        {teGobernador, 1977, "LOC1977"},
        {teDiputadosLocal, 1979, "LOC1977"},
        {teDiputadosLocal, 1980, "LOC1980"},
        {teDiputadosLocal, 1983, "LOC1980"},
        {teGobernador, 2000, "LOC1980"},
        {teGobernador, 2001, "LOC2001"},
        {teDiputadosLocal, 1976, "LOC2001"},
        {teDiputadosFederal, 1979, "FED1979"},
        {teSenadores, 1996, "FED1979"},
        {tePresidente, 1997, "FED1997"},
        {teDiputadosFederal, 2004, "FED1997"},
        {tePresidente, 2012, "FED2005"},
        {teSenadores, 1978, "FED2005"},
        {teAyuntamiento, 1983, ""},
        {teIndefinido, 2001, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectDistrictNames(c.tipo, c.year), c.list) << c.tipo << " " << c.year;
}

// Each list holds "Distrito inválido" at index 0, then one entry per district at the index of its
// number, written as "Distrito <number>. <head-town municipality>". The LOC1977, LOC1980 and
// FED1979 numbers are Roman, the others Arabic.
TEST(DistrictNames, TheSixListsAndTheirForms) {
    const TPlaceNames& places = TPlaceNames::Current();
    const TDistrictNamesHolder holder = TDistrictNamesHolder::FromPlaces(places);
    struct Case {
        const char* name;
        int districts;
        const char* second; // the number of district 2 as written
        int extra;
    };
    const Case cases[] = {
        {"LOC1977", 18, "II", 0}, {"LOC1980", 18, "II", 0}, {"LOC2001", 24, "2", 1},
        {"FED1979", 13, "II", 0}, {"FED1997", 13, "2", 0},  {"FED2005", 12, "2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList& list = holder.StringsByName(c.name);
        // LOC2001 has one entry after its districts, so its size is 1 + 24 + 1 = 26.
        ASSERT_EQ(list.size(), 1 + c.districts + c.extra);
        EXPECT_EQ(list[0], "Distrito inválido");
        const TDistricting* districting = places.Districting(c.name);
        ASSERT_NE(districting, nullptr);
        // Head towns are indexed from zero, so district 2 uses headTowns[1].
        EXPECT_EQ(list[2], QStringLiteral("Distrito %1. %2")
                               .arg(c.second, places.Municipality(districting->headTowns[1])));
    }
    // The last LOC1977 district, 18, sits at index 18 and uses headTowns[17].
    EXPECT_EQ(holder.StringsByName("LOC1977")[18],
              "Distrito XVIII. " +
                  places.Municipality(places.Districting("LOC1977")->headTowns[17]));
    // "Distrito IX. " is 13 characters, so only the number prefix is compared.
    EXPECT_EQ(holder.StringsByName("FED1979")[9].left(13), "Distrito IX. ");
    EXPECT_EQ(holder.StringsByName("LOC2001").last(), "999=Voto en el extranjero");
    // An unknown list name throws; it does not yield an empty list.
    EXPECT_THROW(holder.StringsByName("LOC1900"), EListError);
}

TEST(DistrictNames, RomanNumerals) {
    // The cases cover subtractive pairs: 4 is IV, 40 is XL, and 1994 is M + CM + XC + IV.
    const std::pair<int, const char*> cases[] = {{1, "I"},    {4, "IV"},        {9, "IX"},
                                                 {14, "XIV"}, {18, "XVIII"},    {24, "XXIV"},
                                                 {40, "XL"},  {1994, "MCMXCIV"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(RomanNumeral(value), text);
}

// ApplyDistrictNames sets the Distrito column's lookup list to the holder's list with the chosen
// name. An empty choice keeps the current list, and a name the holder lacks clears it.
TEST(DistrictNames, ApplyingTheChoiceToTheDistrictColumn) {
    TDistrictNamesHolder holder;
    holder.Add("LOC1980", {"Distrito inválido", "Distrito I. Uno"});
    holder.Add("LOC2001", {"Distrito inválido", "Distrito 1. Uno", "999=Voto en el extranjero"});
    TRSLVColumnasList list;
    TRSLVColumnasItem& distrito = list.RSLVColumnas().AddRSLVColumn("Distrito", tcLlave, opAgrupar);
    // The column starts with a stored list, so the first check shows that it was replaced.
    distrito.SetLookupList({"stored"});

    // Local deputies of 1983, then a council election: the 1980 names stay.
    ApplyDistrictNames(holder, list, SelectDistrictNames(teDiputadosLocal, 1983));
    EXPECT_EQ(distrito.LookupList(), holder.StringsByName("LOC1980"));
    ApplyDistrictNames(holder, list, SelectDistrictNames(teAyuntamiento, 2004));
    EXPECT_EQ(distrito.LookupList(), holder.StringsByName("LOC1980"));
    ApplyDistrictNames(holder, list, SelectDistrictNames(teGobernador, 2005));
    // Governor 2005 chooses LOC2001, whose entries here are two names plus the abroad vote.
    EXPECT_EQ(distrito.LookupList().size(), 3);

    // A list the holder lacks empties the names: districts show their numbers.
    ApplyDistrictNames(holder, list, SelectDistrictNames(tePresidente, 2012));
    EXPECT_TRUE(distrito.LookupList().isEmpty());
    QString text;
    // With no lookup list, the column writes the bare value.
    distrito.FieldGetText(TRSLVTextFieldValue(3), text, true);
    EXPECT_EQ(text, "3");
}

// Codes match exactly and are case sensitive. A lowercase, short, empty or unknown code gives
// teIndefinido.
TEST(TipoEleccion, FromTheCatalogueCode) {
    const std::pair<const char*, TTipoEleccion> cases[] = {
        {"LOD", teDiputadosLocal}, {"FOD", teDiputadosFederal}, {"LEA", teAyuntamiento},
        {"LOG", teGobernador},     {"FOP", tePresidente},       {"FOS", teSenadores},
        {"LOX", teIndefinido},     {"L", teIndefinido},         {"", teIndefinido},
        {"lod", teIndefinido},
    };
    for (const auto& [code, tipo] : cases)
        EXPECT_EQ(TipoEleccionFromCode(code), tipo) << code;
}
