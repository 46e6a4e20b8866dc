// Importing dBase and Paradox tables: fields, values and NULLs as the
// desktop engine gives them, code pages, memo notes, and damaged or hostile
// tables refused with errors that name the problem.

#include "core/codepage.h"
#include "core/datetime.h"
#include "data/dbasereader.h"
#include "data/desktoptable.h"
#include "data/paradoxreader.h"
#include "dbasewriter.h"
#include "paradoxwriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace vm;
using namespace vm::paradox;

namespace {

const QString kShp = QStringLiteral(VELMARIN_FIXTURES "/shp/");

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// The message of the EDesktopTableError the import of bytes raises ("" if none).
QString paradoxError(const QByteArray& bytes) {
    try {
        TParadoxReader(bytes, QStringLiteral("hostile.db")).Read();
    } catch (const EDesktopTableError& e) {
        return e.message();
    }
    return {};
}

QString dbaseError(const QByteArray& bytes) {
    try {
        TDBaseReader(bytes, {}, QStringLiteral("hostile.dbf")).Read();
    } catch (const EDesktopTableError& e) {
        return e.message();
    }
    return {};
}

QDateTime dateTimeOf(const TField& f) {
    return DateTimeFromDouble(f.AsDateTime());
}

} // namespace

// --- dBase -----------------------------------------------------------------------------

TEST(DBaseImport, FixtureFieldsAndValuesAsTheDesktopEngineGivesThem) {
    TClientDataSet ds;
    ImportDesktopTable(ds, kShp + "cities.dbf");
    ASSERT_EQ(ds.FieldCount(), 4);
    EXPECT_EQ(ds.RecordCount(), 606);
    EXPECT_EQ(ds.Fields(0).FieldName(), "NAME");
    EXPECT_EQ(ds.Fields(0).DataType(), TFieldType::ftString);
    EXPECT_EQ(ds.Fields(0).Size(), 40);
    EXPECT_EQ(ds.Fields(2).DataType(), TFieldType::ftFloat); // N(11,0): too wide for 32 bits
    EXPECT_EQ(ds.Fields(0).AsString(), "Murmansk");          // trailing blanks dropped
    EXPECT_EQ(ds.Fields(1).AsString(), "Russia");
    EXPECT_EQ(ds.Fields(2).AsFloat(), 468000.0);
    EXPECT_EQ(ds.Fields(3).AsString(), "N");

    TClientDataSet fylk;
    ImportDesktopTable(fylk, kShp + "fylk-val.dbf");
    EXPECT_EQ(fylk.FieldByName("LTEMA").DataType(), TFieldType::ftSmallint); // N(4,0)
    EXPECT_EQ(fylk.FieldByName("VANNBR").DataType(), TFieldType::ftSmallint);
    EXPECT_EQ(fylk.FieldByName("DATO").DataType(), TFieldType::ftInteger); // N(8,0)
    EXPECT_EQ(fylk.FieldByName("LENGTH").DataType(), TFieldType::ftFloat); // F(20,5)
    EXPECT_EQ(fylk.FieldByName("FNODE_").DataType(), TFieldType::ftFloat);
    EXPECT_DOUBLE_EQ(fylk.FieldByName("LENGTH").AsFloat(), 1429.48681360561);
    EXPECT_EQ(fylk.FieldByName("DATO").AsInteger(), 19970630);
    EXPECT_EQ(fylk.FieldByName("LTEMA").AsInteger(), 3211);
    EXPECT_EQ(fylk.FieldByName("VALINJE_ID").AsFloat(), 97.0);

    TClientDataSet nc;
    ImportDesktopTable(nc, kShp + "nc.dbf");
    EXPECT_EQ(nc.RecordCount(), 100);
    EXPECT_EQ(nc.FieldByName("CRESS_ID").DataType(), TFieldType::ftInteger); // N(9,0)
    EXPECT_DOUBLE_EQ(nc.FieldByName("AREA").AsFloat(), 0.114);
    EXPECT_EQ(nc.FieldByName("NAME").AsString(), "Ashe");
}

// point.dbf says "ANSI" in its header (driver 0x57) while its .cpg names the
// DOS page 852; the bytes are really Windows-1250.  The .cpg contradicts the
// header, so the header's Windows code page wins: the text reads as the
// platform would show it and every byte survives (Windows-1252 maps each
// byte to one character), where 852 would have turned letters into symbols.
TEST(DBaseImport, CpgThatContradictsTheAnsiDriverIsIgnoredAndNoByteIsLost) {
    TClientDataSet ds;
    ImportDesktopTable(ds, kShp + "point.dbf");
    const TField& name = ds.FieldByName("NAZEV");
    EXPECT_EQ(name.AsString(), QString::fromUtf8("Støítež nad Ludinou"));
    EXPECT_EQ(ToWindows1252(name.AsString()), QByteArray("St\xf8\xedte\x9e nad Ludinou"));
    EXPECT_DOUBLE_EQ(ds.FieldByName("X").AsFloat(), 17.7386); // N(11,4)
    EXPECT_DOUBLE_EQ(ds.FieldByName("Y").AsFloat(), 49.612);

    // A .cpg naming the right Windows page is believed; the column becomes a
    // wide string because "ř" has no place in the system code page.
    QTemporaryDir dir;
    QFile::copy(kShp + "point.dbf", dir.filePath("point.dbf"));
    writeFile(dir, "point.cpg", "1250");
    TClientDataSet right;
    ImportDesktopTable(right, dir.filePath("point.dbf"));
    EXPECT_EQ(right.FieldByName("NAZEV").AsString(), QString::fromUtf8("Střítež nad Ludinou"));
    EXPECT_EQ(right.FieldByName("NAZEV").DataType(), TFieldType::ftWideString);
}

TEST(DBaseImport, CodePageChoice) {
    struct Case {
        uint8_t driver;
        QByteArray cpg;
        int expected;
    } cases[] = {
        {0x57, "852", 1252}, {0x57, "1250", 1250}, {0x57, "UTF-8", 65001},    {0x57, "", 1252},
        {0x00, "852", 852},  {0x00, "", 1252},     {0x00, "ANSI 1251", 1251}, {0xC8, "UTF-8", 1250},
        {0x26, "", 866},     {0x02, "1252", 850},  {0x00, "nonsense", 1252},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDBaseReader::ChooseCodePage(c.driver, c.cpg), c.expected)
            << int(c.driver) << " " << c.cpg.constData();
}

TEST(DBaseImport, ValuesNullsDeletedRecordsAndMemoNote) {
    const std::vector<dbw::Field> fields = {{"NOMBRE", 'C', 10}, {"VOTOS", 'N', 4},
                                            {"PCT", 'N', 6, 2},  {"FECHA", 'D', 8},
                                            {"INST", 'L', 1},    {"NOTAS", 'M', 10}};
    const std::vector<dbw::Row> rows = {
        {{"Ciudad", "-12", "45.25", "19970706", "T", "         1"}},
        {{"Borrada", "1", "1", "20000101", "F", ""}, true},
        {{"", "", "*****", "        ", "?", ""}},
        {{"  Espacio", "9999", "-0.5", "20121301", "n", ""}},
    };
    QTemporaryDir dir;
    const QString path = writeFile(dir, "votos.DBF", dbw::write(fields, rows, 0x57));
    TClientDataSet ds;
    QStringList notes;
    ImportDesktopTable(ds, path, &notes);
    ASSERT_EQ(ds.RecordCount(), 3); // the deleted record is skipped
    EXPECT_EQ(ds.FieldByName("VOTOS").DataType(), TFieldType::ftSmallint);
    EXPECT_EQ(ds.FieldByName("PCT").DataType(), TFieldType::ftFloat);
    EXPECT_EQ(ds.FieldByName("FECHA").DataType(), TFieldType::ftDate);
    EXPECT_EQ(ds.FieldByName("INST").DataType(), TFieldType::ftBoolean);
    EXPECT_EQ(ds.FieldByName("NOTAS").DataType(), TFieldType::ftMemo);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains("NOTAS")) << notes[0].toStdString();

    EXPECT_EQ(ds.FieldByName("NOMBRE").AsString(), "Ciudad");
    EXPECT_EQ(ds.FieldByName("VOTOS").AsInteger(), -12);
    EXPECT_DOUBLE_EQ(ds.FieldByName("PCT").AsFloat(), 45.25);
    EXPECT_EQ(dateTimeOf(ds.FieldByName("FECHA")).date(), QDate(1997, 7, 6));
    EXPECT_TRUE(ds.FieldByName("INST").AsBoolean());
    EXPECT_TRUE(ds.FieldByName("NOTAS").IsNull());

    ds.Next(); // blanks, asterisks and unknown logicals are no value
    for (const char* name : {"NOMBRE", "VOTOS", "PCT", "FECHA", "INST"})
        EXPECT_TRUE(ds.FieldByName(name).IsNull()) << name;

    ds.Next();
    EXPECT_EQ(ds.FieldByName("NOMBRE").AsString(), "  Espacio"); // leading blanks are data
    EXPECT_EQ(ds.FieldByName("VOTOS").AsInteger(), 9999);
    EXPECT_TRUE(ds.FieldByName("FECHA").IsNull()); // month 13
    EXPECT_FALSE(ds.FieldByName("INST").AsBoolean());
}

TEST(DBaseImport, DosCodePageFromTheLanguageDriver) {
    const std::vector<dbw::Field> fields = {{"NAME", 'C', 8}};
    // "Москва" in code page 866.
    const QByteArray bytes = dbw::write(fields, {{{"\x8C\xAE\xE1\xAA\xA2\xA0"}}}, 0x26);
    const auto store = TDBaseReader(bytes, {}, "ru.dbf").Read();
    TClientDataSet ds;
    ds.OpenOn(store);
    EXPECT_EQ(ds.Fields(0).AsString(), QString::fromUtf8("Москва"));
}

// UTF-8 named by a .cpg is believed only when the text is well-formed UTF-8;
// otherwise every byte is kept through Windows-1252, with a note.
TEST(DBaseImport, Utf8CpgIsCheckedAgainstTheText) {
    const std::vector<dbw::Field> fields = {{"NAME", 'C', 8}};
    QStringList notes;
    TClientDataSet ds;
    ds.OpenOn(TDBaseReader(dbw::write(fields, {{{"\xC3\x91u\xC3\xBA"}}}, 0x00), "UTF-8", "u.dbf")
                  .Read(&notes));
    EXPECT_EQ(ds.Fields(0).AsString(), QString::fromUtf8("Ñuú"));
    EXPECT_TRUE(notes.isEmpty());

    ds.OpenOn(
        TDBaseReader(dbw::write(fields, {{{"\xD1u\xFA"}}}, 0x00), "UTF-8", "u.dbf").Read(&notes));
    EXPECT_EQ(ds.Fields(0).AsString(), QString::fromUtf8("Ñuú"));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains("not UTF-8"));
}

TEST(DBaseImport, DamagedHeadersGiveErrorsNamingTheProblem) {
    const std::vector<dbw::Field> fields = {{"A", 'C', 5}, {"B", 'N', 3}};
    const QByteArray good = dbw::write(fields, {{{"x", "1"}}, {{"y", "2"}}});
    ASSERT_EQ(dbaseError(good), "");

    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
        const char* message;
    } cases[] = {
        {"lying record count", [](QByteArray& b) { dbw::putLE(b, 4, 0x7FFFFFFF, 4); }, "records"},
        {"huge record count", [](QByteArray& b) { dbw::putLE(b, 4, 0xFFFFFFFF, 4); }, "records"},
        {"header beyond file", [](QByteArray& b) { dbw::putLE(b, 8, 0xFFFF, 2); }, "header length"},
        {"tiny header", [](QByteArray& b) { dbw::putLE(b, 8, 40, 2); }, "header length"},
        {"record too short for its fields", [](QByteArray& b) { dbw::putLE(b, 10, 4, 2); },
         "inconsistent"},
        {"zero record length", [](QByteArray& b) { dbw::putLE(b, 10, 0, 2); }, "record length"},
        {"unknown field type", [](QByteArray& b) { b[32 + 11] = 'Q'; }, "unsupported type"},
        {"not dBase", [](QByteArray& b) { b[0] = 0x30; }, "version byte"},
        {"cut short", [](QByteArray& b) { b.truncate(20); }, "shorter"},
        {"value beyond an integer column", [](QByteArray& b) { b.replace(b.size() - 4, 3, "9e9"); },
         "out of range for field \"B\""},
    };
    for (const Case& c : cases) {
        QByteArray bytes = good;
        c.damage(bytes);
        const QString message = dbaseError(bytes);
        EXPECT_TRUE(message.contains(QLatin1String(c.message)))
            << c.what << ": " << message.toStdString();
        EXPECT_TRUE(message.contains("hostile.dbf")) << c.what;
    }
}

// --- Paradox ---------------------------------------------------------------------------

namespace {

const std::vector<pxw::Field> kAllTypes = {
    {"Nombre", pxAlpha, 12},   {"Fecha", pxDate, 4},    {"Corto", pxShort, 2},
    {"Largo", pxLong, 4},      {"Numero", pxNumber, 8}, {"Monto", pxMoney, 8},
    {"Activo", pxLogical, 1},  {"Id", pxAutoInc, 4},    {"Hora", pxTime, 4},
    {"Sello", pxTimestamp, 8}, {"Notas", pxMemo, 15},   {"Foto", pxGraphic, 10 + 1},
};

std::vector<QByteArray> allTypesRow(int i) {
    return {pxw::alpha(i % 2 ? "Casilla \xF1" : "Secci\xF3n", 12),
            pxw::date(QDate(1977, 7, 3).addDays(i)),
            pxw::shortInt(i % 2 ? -32767 + i : 300 + i),
            pxw::longInt(i % 2 ? -100000 * i : 2000000000),
            pxw::number(i % 2 ? -0.25 * i : 1234.5),
            pxw::money(i % 2 ? -12.5 : 99.95),
            pxw::logical(i % 2 == 0),
            pxw::longInt(i + 1),
            pxw::time(((13 * 60 + 45) * 60 + 30) * 1000 + 250),
            pxw::timestamp(QDateTime(QDate(2012, 7, 1), QTime(8, 0, 0))),
            pxw::blank(15),
            pxw::blank(11)};
}

} // namespace

TEST(ParadoxImport, EveryCommonFieldTypeComesOverWithItsValue) {
    std::vector<std::vector<QByteArray>> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back(allTypesRow(i));
    pxw::Options o;
    o.perBlock = 7; // several blocks in a chain
    QTemporaryDir dir;
    const QString path = writeFile(dir, "casillas.db", pxw::write(kAllTypes, rows, o));
    TClientDataSet ds;
    QStringList notes;
    ImportDesktopTable(ds, path, &notes);

    const TFieldType expected[] = {
        TFieldType::ftString,   TFieldType::ftDate,    TFieldType::ftSmallint,
        TFieldType::ftInteger,  TFieldType::ftFloat,   TFieldType::ftCurrency,
        TFieldType::ftBoolean,  TFieldType::ftAutoInc, TFieldType::ftTime,
        TFieldType::ftDateTime, TFieldType::ftMemo,    TFieldType::ftGraphic};
    ASSERT_EQ(ds.FieldCount(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(ds.Fields(i).DataType(), expected[i]) << i;
        EXPECT_EQ(ds.Fields(i).FieldName(), QString::fromLatin1(kAllTypes[size_t(i)].name));
    }
    EXPECT_EQ(ds.Fields(0).Size(), 12);
    EXPECT_EQ(ds.Fields(10).Size(), 5); // the memo's leader
    EXPECT_EQ(notes.size(), 2);
    ASSERT_EQ(ds.RecordCount(), 40);

    for (int i : {0, 1, 39}) {
        ds.SetRecNo(i + 1);
        const bool odd = i % 2;
        EXPECT_EQ(ds.Fields(0).AsString(),
                  odd ? QString::fromUtf8("Casilla ñ") : QString::fromUtf8("Sección"));
        EXPECT_EQ(dateTimeOf(ds.Fields(1)).date(), QDate(1977, 7, 3).addDays(i));
        EXPECT_EQ(ds.Fields(2).AsInteger(), odd ? -32767 + i : 300 + i);
        EXPECT_EQ(ds.Fields(3).AsInteger(), odd ? -100000 * i : 2000000000);
        EXPECT_EQ(ds.Fields(4).AsFloat(), odd ? -0.25 * i : 1234.5);
        EXPECT_EQ(ds.Fields(5).AsFloat(), odd ? -12.5 : 99.95);
        EXPECT_EQ(ds.Fields(6).AsBoolean(), !odd);
        EXPECT_EQ(ds.Fields(7).AsInteger(), i + 1);
        EXPECT_EQ(DateTimeFromDouble(ds.Fields(8).AsDateTime()).time(), QTime(13, 45, 30, 250));
        EXPECT_EQ(dateTimeOf(ds.Fields(9)), QDateTime(QDate(2012, 7, 1), QTime(8, 0, 0)));
        EXPECT_TRUE(ds.Fields(10).IsNull());
        EXPECT_TRUE(ds.Fields(11).IsNull());
    }
}

TEST(ParadoxImport, BlankValuesAreNullAndZeroIsNot) {
    const std::vector<pxw::Field> fields = {{"A", pxAlpha, 4},
                                            {"S", pxShort, 2},
                                            {"N", pxNumber, 8},
                                            {"L", pxLogical, 1},
                                            {"D", pxDate, 4}};
    const std::vector<std::vector<QByteArray>> rows = {
        {pxw::blank(4), pxw::blank(2), pxw::blank(8), pxw::blank(1), pxw::blank(4)},
        {pxw::alpha("x", 4), pxw::shortInt(0), pxw::number(0.0), pxw::logical(false),
         pxw::date(QDate(1, 1, 1))},
    };
    TClientDataSet ds;
    ds.OpenOn(TParadoxReader(pxw::write(fields, rows), "t.db").Read());
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(ds.Fields(i).IsNull()) << i;
    ds.Next();
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(ds.Fields(i).IsNull()) << i;
    EXPECT_EQ(ds.Fields(1).AsInteger(), 0);
    EXPECT_EQ(dateTimeOf(ds.Fields(4)).date(), QDate(1, 1, 1));
}

TEST(ParadoxImport, VersionsAndCodePages) {
    const std::vector<pxw::Field> fields = {{"Nombre", pxAlpha, 10}};
    const std::vector<std::vector<QByteArray>> rows = {{pxw::alpha("\xA4"
                                                                   "and\xA3",
                                                                   10)}}; // "ñandú" in 850
    struct Case {
        int version;
        uint16_t codePage;
        const char* text;
    } cases[] = {{12, 850, "ñandú"}, {9, 850, "ñandú"}, {3, 0, "¤and£"}, {12, 0, "¤and£"}};
    for (const Case& c : cases) {
        pxw::Options o;
        o.version = c.version;
        o.codePage = c.codePage;
        TClientDataSet ds;
        ds.OpenOn(TParadoxReader(pxw::write(fields, rows, o), "t.db").Read());
        EXPECT_EQ(ds.Fields(0).AsString(), QString::fromUtf8(c.text)) << c.version;
    }
    // A code page we lack reads as Windows-1252, with a note.
    pxw::Options o;
    o.codePage = 932;
    QStringList notes;
    TParadoxReader(pxw::write(fields, rows, o), "t.db").Read(&notes);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains("932"));
}

TEST(ParadoxImport, EmptyTable) {
    TClientDataSet ds;
    ds.OpenOn(TParadoxReader(pxw::write(kAllTypes, {}), "t.db").Read());
    EXPECT_EQ(ds.FieldCount(), 12);
    EXPECT_EQ(ds.RecordCount(), 0);
}

TEST(ParadoxImport, HostileTablesGiveErrorsNotCrashes) {
    std::vector<std::vector<QByteArray>> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back(allTypesRow(i));
    pxw::Options o;
    o.perBlock = 4;
    const QByteArray good = pxw::write(kAllTypes, rows, o);
    ASSERT_EQ(paradoxError(good), "");
    const int block1 = 0x1000, block2 = 0x1000 + 1024;

    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
        const char* message;
    } cases[] = {
        {"more records claimed", [](QByteArray& b) { pxw::putLE(b, pxw::off::numRecords, 11, 4); },
         "records"},
        {"fewer records claimed", [](QByteArray& b) { pxw::putLE(b, pxw::off::numRecords, 9, 4); },
         "records"},
        {"huge record count",
         [](QByteArray& b) { pxw::putLE(b, pxw::off::numRecords, 0x7FFFFFFF, 4); }, "records"},
        {"block chain cycle", [=](QByteArray& b) { pxw::putLE(b, block2, 1, 2); }, "block chain"},
        {"block beyond file", [=](QByteArray& b) { pxw::putLE(b, block1, 60000, 2); },
         "block chain"},
        {"more blocks than the file",
         [](QByteArray& b) { pxw::putLE(b, pxw::off::fileBlocks, 9, 2); }, "blocks"},
        {"block claims too many", [=](QByteArray& b) { pxw::putLE(b, block1 + 4, 0x7FF0, 2); },
         "claims more"},
        {"record size lies", [](QByteArray& b) { pxw::putLE(b, pxw::off::recordSize, 50, 2); },
         "bytes of a"},
        {"record larger than a block",
         [](QByteArray& b) { pxw::putLE(b, pxw::off::recordSize, 2000, 2); },
         "does not fit a block"},
        {"header beyond file",
         [](QByteArray& b) { pxw::putLE(b, pxw::off::headerSize, 0xFFFF, 2); }, "header size"},
        {"no block size", [](QByteArray& b) { b[pxw::off::maxTableSize] = 0; }, "block size"},
        {"encrypted", [](QByteArray& b) { pxw::putLE(b, pxw::off::encryption1, 0x1234, 4); },
         "password"},
        {"index file", [](QByteArray& b) { b[pxw::off::fileType] = 1; }, "file type"},
        {"field count huge", [](QByteArray& b) { pxw::putLE(b, pxw::off::numFields, 3000, 2); },
         "field"},
        {"field of wrong size", [](QByteArray& b) { b[0x78 + 2 * 2 + 1] = 3; }, "size"},
        {"BCD field", [](QByteArray& b) { b[0x78] = char(pxBcd); }, "unsupported type 0x17"},
        {"cut short", [](QByteArray& b) { b.truncate(b.size() - 100); }, "blocks"},
        {"only a header start", [](QByteArray& b) { b.truncate(0x30); }, "shorter"},
    };
    for (const Case& c : cases) {
        QByteArray bytes = good;
        c.damage(bytes);
        const QString message = paradoxError(bytes);
        EXPECT_TRUE(message.contains(QLatin1String(c.message)))
            << c.what << ": " << message.toStdString();
    }
}

// --- the import --------------------------------------------------------------------------

TEST(DesktopTableImport, FailedImportKeepsTheDatasetAndSaysWhy) {
    TClientDataSet ds;
    ImportDesktopTable(ds, kShp + "cities.dbf");
    ds.SetRecNo(5);
    QTemporaryDir dir;
    const QString broken = writeFile(dir, "broken.db", QByteArray(100, '\x01'));
    EXPECT_THROW(ImportDesktopTable(ds, broken), EDesktopTableError);
    EXPECT_THROW(ImportDesktopTable(ds, dir.filePath("missing.dbf")), EFOpenError);
    try {
        ImportDesktopTable(ds, kShp + "cities.shp");
        FAIL();
    } catch (const EDesktopTableError& e) {
        EXPECT_EQ(e.message(),
                  "\"cities.shp\" is neither a dBase (.dbf) nor a Paradox (.db) table");
    }
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 606);
    EXPECT_EQ(ds.FieldCount(), 4);
}

TEST(DesktopTableImport, AFilterTheNewTableCannotServeKeepsThePreviousRecords) {
    TClientDataSet ds;
    ImportDesktopTable(ds, kShp + "cities.dbf");
    ds.SetFilter(QStringLiteral("COUNTRY = 'Russia'"));
    ds.SetFiltered(true);
    const int russian = ds.RecordCount();
    QTemporaryDir dir;
    const QString path = writeFile(dir, "t.db", pxw::write(kAllTypes, {allTypesRow(0)}));
    EXPECT_ANY_THROW(ImportDesktopTable(ds, path));
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.FieldCount(), 4);
    EXPECT_EQ(ds.RecordCount(), russian);
}

TEST(DesktopTableImport, ReplacesFieldsAndRowsOfAnOpenDataset) {
    TClientDataSet ds;
    ImportDesktopTable(ds, kShp + "cities.dbf");
    QTemporaryDir dir;
    const QString path = writeFile(dir, "Tabla.DB", pxw::write(kAllTypes, {allTypesRow(0)}));
    ImportDesktopTable(ds, path);
    EXPECT_EQ(ds.FieldCount(), 12);
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.Fields(0).FieldName(), "Nombre");
    EXPECT_EQ(ds.RecNo(), 1);
}
