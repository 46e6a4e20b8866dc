// The small text files the geography import reads: the crosswalk of
// renumbered sections, the municipality names file and the mapping.
#include "importgeo/crosswalk.h"
#include "importgeo/geomapping.h"

#include "core/errors.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vm::test {
namespace {

template <typename F> QString errorOf(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(Crosswalk, ReadsSplitsMergesAndItsSeparators) {
    const TCrosswalk c = TCrosswalk::Parse("anterior,nueva\n"
                                           "# a split, on one line and on two\n"
                                           "1234;5002;5001\n"
                                           "77\t9001\n"
                                           "77 9002\n"
                                           "\n"
                                           "\"10\"|\"12\"\r\n"
                                           "11,12,12\n",
                                           QStringLiteral("equivalencias.csv"));
    const std::map<int, std::vector<int>> expected = {
        {10, {12}}, {11, {12}}, {77, {9001, 9002}}, {1234, {5001, 5002}}};
    EXPECT_EQ(c.Successors(), expected);
}

TEST(Crosswalk, NamesTheLineOfABadValue) {
    struct TCase {
        const char* text;
        const char* message;
    };
    const TCase cases[] = {
        {"1,2\n3,x\n", "e.csv, línea 2: \"x\" no es un número de sección"},
        {"1,2\n3\n", "e.csv, línea 2: falta la sección que sucede a 3"},
        {"1,-4\n", "e.csv, línea 1: \"-4\" no es un número de sección"},
        {"a,b\nc,d\n", "e.csv, línea 2: \"c\" no es un número de sección"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(errorOf([&] { TCrosswalk::Parse(c.text, QStringLiteral("e.csv")); }),
                  QString::fromUtf8(c.message))
            << c.text;
}

TEST(NamesFile, ReadsNumbersAndNamesInEitherEncoding) {
    const auto utf8 = ParseNamesFile("\xEF\xBB\xBFmunicipio,nombre\n1,Amextlán\n2;\"San "
                                     "José, \"\"el viejo\"\"\"\n",
                                     QStringLiteral("n.csv"));
    EXPECT_EQ(utf8.at(1), QStringLiteral("Amextlán"));
    EXPECT_EQ(utf8.at(2), QStringLiteral("San José, \"el viejo\""));
    const auto latin1 = ParseNamesFile("3\tTlax\xE1n\n", QStringLiteral("n.csv"));
    EXPECT_EQ(latin1.at(3), QStringLiteral("Tlaxán"));
    EXPECT_EQ(errorOf([] { ParseNamesFile("1,Uno\n2,\n", QStringLiteral("n.csv")); }),
              QStringLiteral("n.csv, línea 2: falta el nombre del municipio 2"));
    EXPECT_EQ(errorOf([] { ParseNamesFile("1,Uno\nx,Dos\n", QStringLiteral("n.csv")); }),
              QStringLiteral("n.csv, línea 2: falta el número del municipio"));
}

TEST(GeoMapping, ReadsRolesAndRejectsWhatIsNotText) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.json"));
    auto write = [&](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(R"({"section": "SECC_2020", "municipality": "MUN", "municipalityNames": "n.csv",
             "districting": "FED2005", "comment": 3})");
    const TGeoMapping m = TGeoMapping::FromFile(path);
    EXPECT_EQ(m.Named(TGeoRole::grSection), QStringLiteral("SECC_2020"));
    EXPECT_EQ(m.Named(TGeoRole::grMunicipality), QStringLiteral("MUN"));
    EXPECT_TRUE(m.Named(TGeoRole::grDistrict).isEmpty());
    EXPECT_EQ(m.MunicipalityNames, dir.filePath(QStringLiteral("n.csv")));
    EXPECT_EQ(m.Districting, QStringLiteral("FED2005"));

    write(R"({"section": 12})");
    EXPECT_TRUE(errorOf([&] {
                    TGeoMapping::FromFile(path);
                }).endsWith(QStringLiteral("\"section\" debe ser un texto")));
    write("[1, 2]");
    EXPECT_TRUE(errorOf([&] {
                    TGeoMapping::FromFile(path);
                }).contains(QStringLiteral("no es un objeto JSON válido")));
}

TEST(GeoMapping, FoldsCaseAndAccents) {
    EXPECT_EQ(FoldName(QStringLiteral(" Sección ")), QStringLiteral("SECCION"));
    EXPECT_EQ(FoldName(QStringLiteral("cve_mun")), QStringLiteral("CVE_MUN"));
}

} // namespace vm::test
