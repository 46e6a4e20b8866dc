// Types the sample packets lack: built here, written in every format, read
// back, and checked value by value.

#include "dataset/clientdataset.h"
#include "dataset/dataseterrors.h"
#include "dataset/packets.h"
#include "storecompare.h"

#include <gtest/gtest.h>

using namespace vm;
using namespace vm::test;

namespace {

// Builds a column definition from plain values. Size and decimals default to 0, and the subtype
// defaults to an empty text; most columns below keep these defaults.
TFieldDef def(const char* name, TFieldType type, int size = 0, int decimals = 0,
              const char* subtype = "") {
    TFieldDef d;
    d.name = QLatin1String(name);
    d.type = type;
    d.size = size;
    d.decimals = decimals;
    d.subtype = QLatin1String(subtype);
    return d;
}

// One table with every kind of column, three records: values, extremes and
// empties, and NULLs.
void buildAllTypes(TClientDataSet& ds) {
    // The children are set before the nested definition is copied into the list, so
    // f("Detail").Def().children below returns these same two columns for the child stores.
    TFieldDef nested = def("Detail", TFieldType::ftDataSet);
    nested.children = {def("Line", TFieldType::ftSmallint),
                       def("Text", TFieldType::ftWideString, 20)};
    // "Fixed/Name" carries a slash on purpose: the XML test expects it written as attrname
    // Fixed_Name, with the name as given kept in fieldname.
    ds.FieldDefs() = {
        def("Id", TFieldType::ftAutoInc),
        def("Big", TFieldType::ftLargeint),
        def("Tiny", TFieldType::ftShortint),
        def("U1", TFieldType::ftByte),
        def("U2", TFieldType::ftWord),
        def("U4", TFieldType::ftLongWord),
        def("U8", TFieldType::ftUInt64),
        def("Single", TFieldType::ftSingle),
        def("Money", TFieldType::ftCurrency),
        def("Amount", TFieldType::ftBCD, 10, 2),
        def("Exact", TFieldType::ftFMTBcd, 20, 4),
        def("Stamp", TFieldType::ftTimeStamp),
        def("Day", TFieldType::ftDate),
        def("Clock", TFieldType::ftTime),
        def("Wide", TFieldType::ftWideString, 60),
        def("Long", TFieldType::ftString, 254),
        def("Short", TFieldType::ftString, 10),
        def("Flag", TFieldType::ftBoolean),
        def("Raw", TFieldType::ftBytes, 4),
        def("VarRaw", TFieldType::ftVarBytes, 8),
        def("Blob", TFieldType::ftBlob),
        def("Memo", TFieldType::ftMemo, 0),
        def("WideMemo", TFieldType::ftWideMemo),
        def("Picture", TFieldType::ftGraphic),
        def("Typed", TFieldType::ftTypedBinary),
        def("Formatted", TFieldType::ftFmtMemo),
        def("Ole", TFieldType::ftParadoxOle),
        def("Fixed/Name", TFieldType::ftInteger),
        nested,
    };
    ds.CreateDataSet();
    auto f = [&](const char* name) -> TField& { return ds.FieldByName(QLatin1String(name)); };
    // Id is never assigned here; the tests expect the autoincrement column to read 1 on this
    // record and 3 on the all-NULL one.
    ds.Append();
    // -9007199254740993 is -(2^53 + 1), which no double can hold, so it reads back exactly only if
    // the value never passes through floating point.
    f("Big").SetAsLargeInt(-9007199254740993LL);
    // These values sit at the ends of their ranges: -128 for the signed byte, and 255, 65535 and
    // 4294967295 (2^32 - 1) for the unsigned ones. WidthsAndRangesAreEnforced shows that one step
    // past Tiny or U1 is refused.
    f("Tiny").SetAsInteger(-128);
    f("U1").SetAsInteger(255);
    f("U2").SetAsInteger(65535);
    f("U4").SetAsLargeInt(4294967295LL);
    // 2^64 - 1 is set as text because it is larger than any signed 64-bit value.
    f("U8").SetAsString(QStringLiteral("18446744073709551615"));
    // The column is single precision, so 0.1 is stored as a float and reads back as double(0.1f),
    // not as 0.1.
    f("Single").SetAsFloat(0.1);
    f("Money").SetAsFloat(1234.5678);
    // Ten digits with two decimals leave eight before the point, and -12345678.91 uses all eight.
    f("Amount").SetAsString(QStringLiteral("-12345678.91"));
    // Sixteen integer digits and four decimals exactly fill the declared 20 and 4. That is more
    // digits than a double keeps, so only a decimal path returns this text unchanged.
    f("Exact").SetAsString(QStringLiteral("1234567890123456.1234"));
    f("Stamp").SetAsString(QStringLiteral("2012-07-01 23:59:58"));
    f("Day").SetAsString(QStringLiteral("1977-01-31"));
    f("Clock").SetAsString(QStringLiteral("10:00:00"));
    // A combining mark, CJK text, a character outside the basic plane (a surrogate pair in
    // QString) and the XML-special characters; all of them must survive each format.
    f("Wide").SetAsString(QStringLiteral("Tla\u0331xcala \u4E2D\u6587 \U0001F600 <&>\"'"));
    // Exactly the declared 254 characters, so nothing should be cut; the read test checks the
    // length.
    f("Long").SetAsString(QString(254, u'x'));
    // Tab, backslash, CR and LF, which the XML test expects as numeric character references.
    f("Short").SetAsString(QStringLiteral("a\tb\\c\r\nd"));
    f("Flag").SetAsBoolean(true);
    // The explicit length keeps all four bytes; without it the leading zero byte would end the C
    // string at once.
    f("Raw").SetAsBytes(QByteArray("\x00\x01\xFE\xFF", 4));
    // Three bytes in an eight-byte variable column, with the leading zero again kept by the
    // length.
    f("VarRaw").SetAsBytes(QByteArray("\x00zz", 3));
    f("Blob").SetAsBytes(QByteArray(3000, '\x01'));
    f("Memo").SetAsString(QStringLiteral("line one\r\nline two \u00E9"));
    f("WideMemo").SetAsString(QStringLiteral("\u0100\u0101"));
    f("Picture").SetAsBytes(QByteArray("\x01\x00\x00\x01\x02\x00\x00\x00"
                                       "ab",
                                       10));
    f("Typed").SetAsBytes(QByteArray("t"));
    f("Formatted").SetAsString(QStringLiteral("{\\rtf}"));
    f("Ole").SetAsBytes(QByteArray("o"));
    f("Fixed/Name").SetAsInteger(7);
    // The child store is built from the nested column's own definitions, so its columns line up
    // with Line and Text.
    auto child = std::make_shared<TRecordStore>(f("Detail").Def().children);
    for (int i = 0; i < 2; ++i) {
        const uint32_t r = child->AddRecord();
        child->SetRaw(0, r, QByteArray::fromHex(i ? "0200" : "0100"));
        // Only the first child gets Text: four bytes that form the two UTF-16 units the XML test
        // expects as "hi". The second child's Text stays NULL and is left out of its row.
        if (i == 0) child->SetRaw(1, r, QByteArray("h\0i\0", 4));
        child->InsertInOrder(size_t(i), r);
    }
    f("Detail").SetNestedRecords(child);
    ds.Post();
    ds.Append(); // empty strings, zero values, an empty nested table
    // An empty QString stores an empty value, not NULL: the read test expects Short on this record
    // to be non-NULL and empty.
    f("Long").SetAsString(QString());
    f("Short").SetAsString(QString());
    f("Wide").SetAsString(QString());
    f("Memo").SetAsString(QString());
    f("Amount").SetAsFloat(0);
    f("Flag").SetAsBoolean(false);
    // An empty child store is not the same as none: it is written as <Detail></Detail> and reads
    // back with zero records. The third record leaves Detail NULL.
    f("Detail").SetNestedRecords(std::make_shared<TRecordStore>(f("Detail").Def().children));
    ds.Post();
    ds.Append(); // all NULL
    // Posting with nothing set still assigns Id 3, and the XML row carries that attribute alone.
    ds.Post();
}

// Each format is written, read back raw, and compared with the in-memory store; CompareStores
// returns an empty text when the two match.
TEST(OwnTypes, EveryFormatReadsBackIdentically) {
    TClientDataSet ds;
    buildAllTypes(ds);
    ASSERT_EQ(ds.RecordCount(), 3);
    const TRecordStore& store = *ds.Records();
    for (int format = 0; format < 3; ++format) {
        TMemoryStream stream;
        // The format enum is built from the loop index, so the loop covers the values 0, 1 and 2.
        ds.SaveToStream(stream, TDataPacketFormat(format));
        const auto back = ReadDataPacket(stream.Data());
        EXPECT_EQ(CompareStores(store, *back), QString()) << "format " << format;
        // And the second generation is the same bytes as the first.
        TClientDataSet again;
        // Opening the read-back store and writing it again must produce identical bytes, so
        // nothing the writer emits depends on state that reading drops.
        again.OpenOn(back);
        TMemoryStream second;
        again.SaveToStream(second, TDataPacketFormat(format));
        EXPECT_EQ(second.Data(), stream.Data()) << "format " << format;
    }
}

TEST(OwnTypes, ValuesReadAsWritten) {
    TClientDataSet ds;
    buildAllTypes(ds);
    TMemoryStream stream;
    ds.SaveToStream(stream, TDataPacketFormat::dfXML);
    TClientDataSet back;
    stream.SetPosition(0);
    back.LoadFromStream(stream);
    auto f = [&](const char* name) -> TField& { return back.FieldByName(QLatin1String(name)); };
    back.First();
    EXPECT_EQ(f("Id").AsInteger(), 1);
    EXPECT_EQ(f("Big").AsLargeInt(), -9007199254740993LL);
    EXPECT_EQ(f("U8").AsString(), QStringLiteral("18446744073709551615"));
    EXPECT_EQ(f("Single").AsFloat(), double(0.1f));
    EXPECT_EQ(f("Amount").AsString(), QStringLiteral("-12345678.91"));
    EXPECT_EQ(f("Exact").AsString(), QStringLiteral("1234567890123456.1234"));
    EXPECT_EQ(f("Stamp").AsString(), QStringLiteral("2012-07-01 23:59:58"));
    // A whole number of days: the date column keeps no fraction of a day.
    EXPECT_EQ(f("Day").AsDateTime(), 28156.0); // 1977-01-31
    EXPECT_EQ(f("Long").AsString().size(), 254);
    EXPECT_EQ(f("Short").AsString(), QStringLiteral("a\tb\\c\r\nd"));
    EXPECT_EQ(f("Wide").AsString(),
              QStringLiteral("Tla\u0331xcala \u4E2D\u6587 \U0001F600 <&>\"'"));
    EXPECT_EQ(f("Fixed/Name").AsInteger(), 7);
    // ASSERT stops the test here because the next line dereferences the nested store.
    ASSERT_TRUE(f("Detail").NestedRecords());
    EXPECT_EQ(f("Detail").NestedRecords()->Order().size(), 2u);
    back.Next();
    EXPECT_FALSE(f("Short").IsNull());
    EXPECT_EQ(f("Short").AsString(), QString());
    // The zero set with SetAsFloat reads back as the text "0", with no decimals.
    EXPECT_EQ(f("Amount").AsString(), QStringLiteral("0"));
    EXPECT_EQ(f("Detail").NestedRecords()->Order().size(), 0u);
    back.Next();
    // Third record: the columns are NULL, yet Id still holds 3.
    EXPECT_TRUE(f("Short").IsNull());
    EXPECT_TRUE(f("Detail").IsNull());
    EXPECT_EQ(f("Id").AsInteger(), 3);
}

// Each fragment only has to occur somewhere in XMLData, and a failure names it. Dates are written
// as yyyymmdd, times put three millisecond digits straight after the seconds, and a time stamp
// joins the two with T.
TEST(OwnTypes, XmlFormsFollowThePlatform) {
    TClientDataSet ds;
    buildAllTypes(ds);
    const QString xml = ds.XMLData();
    for (const char* expected :
         {"<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET "
          "Version=\"2.0\"><METADATA><FIELDS>",
          "<FIELD attrname=\"Id\" fieldtype=\"i4\" SUBTYPE=\"Autoinc\"/>",
          "<FIELD attrname=\"Amount\" fieldtype=\"fixed\" WIDTH=\"10\" DECIMALS=\"2\"/>",
          "<FIELD attrname=\"Wide\" fieldtype=\"string.uni\" WIDTH=\"60\"/>",
          "<FIELD fieldname=\"Fixed/Name\" attrname=\"Fixed_Name\" fieldtype=\"i4\"/>",
          "<FIELD attrname=\"Detail\" fieldtype=\"nested\"><FIELDS><FIELD attrname=\"Line\" "
          "fieldtype=\"i2\"/>",
          "Amount=\"-12345678.91\"", "Exact=\"1234567890123456.1234\"", "Day=\"19770131\"",
          "Clock=\"10:00:00000\"", "Stamp=\"20120701T23:59:58000\"", "Flag=\"TRUE\"",
          "Short=\"a&#009;b&#092;c&#013;&#010;d\"", "Raw=\"AAH+/w==\"",
          "<Detail><ROWDetail Line=\"1\" Text=\"hi\"/><ROWDetail Line=\"2\"/></Detail>",
          "<Detail></Detail>", "Short=\"\"", "<ROW Id=\"3\"/>"})
        EXPECT_TRUE(xml.contains(QLatin1String(expected))) << expected;
}

// Edits the first record and cancels at the end. Each refused value throws EDatabaseError instead
// of being stored.
TEST(OwnTypes, WidthsAndRangesAreEnforced) {
    TClientDataSet ds;
    buildAllTypes(ds);
    ds.First();
    ds.Edit();
    EXPECT_THROW(ds.FieldByName(QStringLiteral("Tiny")).SetAsInteger(128), EDatabaseError);
    EXPECT_THROW(ds.FieldByName(QStringLiteral("U1")).SetAsInteger(-1), EDatabaseError);
    // Nine integer digits exceed the eight left by ten digits with two decimals.
    EXPECT_THROW(ds.FieldByName(QStringLiteral("Amount")).SetAsString(QStringLiteral("123456789")),
                 EDatabaseError);
    // Text that is not a whole number is refused, not read up to the first bad character.
    EXPECT_THROW(ds.FieldByName(QStringLiteral("Big")).SetAsString(QStringLiteral("12x")),
                 EDatabaseError);
    // A string that is too long is cut, not refused: of 13 characters, the first 10 are kept.
    ds.FieldByName(QStringLiteral("Short")).SetAsString(QStringLiteral("0123456789ABC"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Short")).AsString(), QStringLiteral("0123456789"));
    // 1.005 is rounded to the two declared decimals and reads back as 1.01.
    ds.FieldByName(QStringLiteral("Amount")).SetAsString(QStringLiteral("1.005"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Amount")).AsString(), QStringLiteral("1.01"));
    ds.Cancel();
}

} // namespace

namespace {

// Puts 1e300 into a date-time column: the text reading gives up quietly, XML throws, and the
// binary form carries the value through.
TEST(OwnTypes, DateTimesNoCalendarCanShowFailCleanly) {
    // A hostile packet can hold any double in a date-time column.
    TFieldDef d;
    d.name = QStringLiteral("When");
    d.type = TFieldType::ftDateTime;
    d.Normalize();
    auto store = std::make_shared<TRecordStore>(std::vector<TFieldDef>{d});
    const double huge = 1e300;
    const uint32_t r = store->AddRecord();
    // The double's eight bytes are copied in host byte order as the column's raw value.
    store->SetRaw(0, r, QByteArrayView(reinterpret_cast<const char*>(&huge), 8));
    store->InsertInOrder(0, r);
    TClientDataSet ds;
    ds.OpenOn(store);
    // Reading as text yields an empty string rather than throwing, but producing XML, which has to
    // spell out a date, throws EDatabaseError.
    EXPECT_EQ(ds.Fields(0).AsString(), QString());
    EXPECT_THROW(ds.XMLData(), EDatabaseError);
    TMemoryStream binary;
    ds.SaveToStream(binary); // the binary form keeps the bytes as they are
    // Raw(0, 0) is the only record of the read-back store, and its bytes must equal those stored.
    EXPECT_EQ(ReadDataPacket(binary.Data())->Raw(0, 0), store->Raw(0, r));
}

} // namespace
