// Data packets: the sample twins agree, every format round-trips, a change
// log is applied, and damaged packets fail with a clear message.

#include "dataset/clientdataset.h"
#include "dataset/dataseterrors.h"
#include "dataset/packets.h"
#include "malformedpackets.h"
#include "storecompare.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>
#include <cstring>

using namespace vm;
using namespace vm::test;

namespace {

// The fixture folder path is joined at compile time from the VELMARIN_FIXTURES literal.
const QString kCds = QStringLiteral(VELMARIN_FIXTURES "/cds");

// Lists the sample base names present in both forms. entryList gives the *.xml files sorted by
// name, chopped(4) drops ".xml" ("country.xml" becomes "country"), and a name is kept only if
// country.cds also exists.
std::vector<std::string> twinNames() {
    std::vector<std::string> names;
    for (const QString& f :
         QDir(kCds).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        const QString base = f.chopped(4);
        if (QFile::exists(kCds + QLatin1Char('/') + base + QStringLiteral(".cds")))
            names.push_back(base.toStdString());
    }
    return names;
}

// Two values match when their bytes are equal. Otherwise only float and currency columns get a
// tolerance: both are read as 8-byte doubles, and nextafter(a, b) == b holds only when b is a's
// neighbour toward b, so values one unit apart pass and two apart fail.
bool withinOneUlp(const TFieldDef& def, QByteArrayView x, QByteArrayView y) {
    if (x == y) return true;
    if (def.type != TFieldType::ftFloat && def.type != TFieldType::ftCurrency) return false;
    double a, b;
    std::memcpy(&a, x.data(), 8);
    std::memcpy(&b, y.data(), 8);
    return std::nextafter(a, b) == b;
}

// Parameterised by sample base name; the instantiation below creates one instance per twin.
class Twins : public ::testing::TestWithParam<std::string> {};

TEST_P(Twins, BinaryAndXmlHoldTheSameTable) {
    const QString base = kCds + QLatin1Char('/') + QString::fromStdString(GetParam());
    const auto binary = ReadDataPacket(ReadFile(base + QStringLiteral(".cds")));
    const auto xml = ReadDataPacket(ReadFile(base + QStringLiteral(".xml")));
    // An empty binary table must not pass by matching an empty XML table.
    ASSERT_GT(binary->Order().size(), 0u);
    // The documented differences: a renamed column, and doubles written
    // with 16 digits that read back one unit in the last place away.
    const auto sameName = [](const QString& a, const QString& b) {
        // The only renamed column: the slash becomes an underscore in the XML form.
        return a == b || (a == QLatin1String("State/Prov") && b == QLatin1String("State_Prov"));
    };
    // The one-unit tolerance applies only to the orders sample; every other twin must match
    // exactly.
    const bool orders = GetParam() == "orders";
    EXPECT_EQ(CompareStores(*binary, *xml, sameName, orders ? withinOneUlp : nullptr), QString());
    ASSERT_NE(binary->FindParam(QStringLiteral("LCID")), nullptr);
    // LCID is compared as printed text, not as raw bytes.
    EXPECT_EQ(PacketParamText(*binary->FindParam(QStringLiteral("LCID"))),
              PacketParamText(*xml->FindParam(QStringLiteral("LCID"))));
}

// Reads each sample in both forms and writes each in three forms. Every reread table, and its
// DEFAULT_ORDER, PRIMARY_KEY and LCID params, must match the table that was read first.
TEST_P(Twins, EveryFormatReadsBackIdentically) {
    const QString base = kCds + QLatin1Char('/') + QString::fromStdString(GetParam());
    for (const char* ext : {".cds", ".xml"}) {
        const auto original = ReadDataPacket(ReadFile(base + QLatin1String(ext)));
        const QByteArray written[] = {WriteBinaryPacket(*original),
                                      WriteXmlPacket(*original, false),
                                      WriteXmlPacket(*original, true)};
        for (int format = 0; format < 3; ++format) {
            const auto back = ReadDataPacket(written[format]);
            EXPECT_EQ(CompareStores(*original, *back), QString()) << ext << " format " << format;
            for (const char* key : {"DEFAULT_ORDER", "PRIMARY_KEY", "LCID"}) {
                const TPacketParam* p = original->FindParam(QLatin1String(key));
                const TPacketParam* q = back->FindParam(QLatin1String(key));
                // A param present on only one side fails here, and the ASSERT keeps the next line
                // from dereferencing a null pointer.
                ASSERT_EQ(p == nullptr, q == nullptr) << key;
                if (p) {
                    EXPECT_EQ(p->value, q->value) << key << " format " << format;
                }
            }
        }
        // Written again, the binary form is byte for byte what it was.
        EXPECT_EQ(WriteBinaryPacket(*ReadDataPacket(written[0])), written[0]) << ext;
    }
}

// The name generator returns the base name itself, so each name must be a valid gtest name made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Samples, Twins, ::testing::ValuesIn(twinNames()),
                         [](const auto& info) { return info.param; });

TEST(Packets, BinarySamplesAreWrittenBackByteForByte) {
    // Our writer makes the platform's bytes, so a sample survives unchanged.
    for (const char* name : {"country", "employee", "items", "vendors", "nextcust"}) {
        const QByteArray bytes =
            ReadFile(kCds + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".cds"));
        EXPECT_EQ(WriteBinaryPacket(*ReadDataPacket(bytes)), bytes) << name;
    }
}

TEST(Packets, XmlSamplesAreWrittenBackTextForText) {
    for (const char* name : {"country", "employee", "events", "reservat", "nextcust"}) {
        const QByteArray bytes =
            ReadFile(kCds + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".xml"));
        // WriteXmlPacket with false reproduces these five sample texts exactly.
        EXPECT_EQ(WriteXmlPacket(*ReadDataPacket(bytes), false), bytes) << name;
    }
}

TEST(Packets, ChangeLogIsApplied) {
    const QByteArray bytes = ReadFile(kCds + QStringLiteral("/Products.cds"));
    // Independently: the visible records are those neither superseded nor
    // deleted, i.e. whose status has neither bit 0 nor bit 1.
    const auto store = ReadDataPacket(bytes);
    TClientDataSet ds;
    ds.OpenOn(store);
    // Eight records stay visible once the change log is applied.
    ASSERT_EQ(ds.RecordCount(), 8);
    std::vector<int> codes;
    for (ds.First(); !ds.Eof(); ds.Next())
        codes.push_back(ds.FieldByName(QStringLiteral("Code")).AsInteger());
    // Sorting a copy puts equal codes next to each other, so adjacent_find finds any duplicate;
    // the visible order itself is not checked.
    std::vector<int> sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
        << "a code appears twice";
    // Saved without a log, the table reads back the same.
    const auto back = ReadDataPacket(WriteBinaryPacket(*store));
    EXPECT_EQ(CompareStores(*store, *back), QString());
    // Writing keeps only the applied result: no CHANGE_LOG param, and eight physical records.
    EXPECT_EQ(back->FindParam(QStringLiteral("CHANGE_LOG")), nullptr);
    EXPECT_EQ(back->PhysicalCount(), 8u);
}

TEST(Packets, ChangeLogTakesOverUnchangedValuesAndHonoursDeletes) {
    // Three stored records: 1 original (status 1), 2 its new version with the
    // second column "not changed" (status 8), 3 inserted then deleted.
    QByteArray p = ReadFile(QStringLiteral(VELMARIN_TEST_DATA "/changelog.xml"));
    // An empty read means the fixture is missing, so the test stops instead of loading nothing.
    ASSERT_FALSE(p.isEmpty());
    TClientDataSet ds;
    TMemoryStream stream(p);
    ds.LoadFromStream(stream);
    // Of the three stored records, two are visible; the test expects IDs 1 and 2 in that order.
    ASSERT_EQ(ds.RecordCount(), 2);
    ds.First();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID")).AsInteger(), 1);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("new"));
    ds.Next();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID")).AsInteger(), 2);
}

TEST(Packets, EveryTruncationFailsWithAnOffset) {
    const QByteArray bytes = ReadFile(kCds + QStringLiteral("/reservat.cds"));
    // Tries every prefix length from 0 to 599, then 600, 637, 674 and so on. n stays below the
    // size, so the full file is never read here.
    for (qsizetype n = 0; n < bytes.size(); n += (n < 600 ? 1 : 37)) {
        try {
            ReadDataPacket(bytes.left(n));
            // Reaching this line means a truncated prefix was accepted. An exception of any other
            // type escapes the catch and fails the test.
            ADD_FAILURE() << "no error for " << n << " bytes";
        } catch (const EDataPacketError& e) {
            // Below 24 bytes any message is accepted; from 24 bytes on, the message must name an
            // offset.
            if (n >= 24) {
                EXPECT_TRUE(e.message().contains(QLatin1String("offset"))) << e.what();
            }
        }
    }
}

TEST(Packets, HostileCountsAreRejectedBeforeAllocating) {
    QByteArray bytes = ReadFile(kCds + QStringLiteral("/country.cds"));
    QByteArray huge = bytes;
    const uint32_t records = 0xFFFFFFF0u;
    // Writes 0xFFFFFFF0 over four bytes at offset 14 in host byte order; the test only requires
    // the read to throw EDataPacketError.
    std::memcpy(huge.data() + 14, &records, 4);
    EXPECT_THROW(ReadDataPacket(huge), EDataPacketError);
    QByteArray columns = bytes;
    // Sets the two bytes at offsets 12 and 13 to 0xFF.
    columns[12] = char(0xFF), columns[13] = char(0xFF);
    EXPECT_THROW(ReadDataPacket(columns), EDataPacketError);
    QByteArray badType = bytes;
    badType[0x1F] = 0x3F; // type code of the first column
    try {
        ReadDataPacket(badType);
        ADD_FAILURE();
    } catch (const EDataPacketError& e) {
        // The message must name the column, Name, whose type code was replaced.
        EXPECT_TRUE(e.message().contains(QLatin1String("Name"))) << e.what();
    }
}

TEST(Packets, ArrayOfZeroByteElementsIsRejectedAtRead) {
    for (bool onColumn : {false, true}) {
        // Both variants built by ZeroElementArrayPacket must fail the raw reader with "zero-byte
        // elements", and must fail LoadFromStream as well.
        const QByteArray bytes = ZeroElementArrayPacket(onColumn);
        try {
            ReadDataPacket(bytes);
            ADD_FAILURE() << "accepted, on column " << onColumn;
        } catch (const EDataPacketError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("zero-byte elements"))) << e.what();
        }
        TClientDataSet ds;
        TMemoryStream in(bytes);
        EXPECT_THROW(ds.LoadFromStream(in), EDataPacketError);
    }
    // A store given such a parameter some other way is still written at once
    // in every format: nothing lists more elements than the bytes hold.
    TFieldDef def;
    def.name = QStringLiteral("A");
    def.type = TFieldType::ftInteger;
    def.Normalize();
    auto store = std::make_shared<TRecordStore>(std::vector<TFieldDef>{def});
    QByteArray value(4, '\0');
    const uint32_t billions = 3000000000u;
    std::memcpy(value.data(), &billions, 4);
    // A DEFAULT_ORDER param whose four value bytes hold 3000000000. Every written packet must stay
    // under 1000 bytes, so no writer expands that count into entries.
    store->Params().push_back({QStringLiteral("DEFAULT_ORDER"), 0x00810000, value});
    TClientDataSet ds;
    ds.OpenOn(store);
    for (int format = 0; format < 3; ++format) {
        TMemoryStream out;
        ds.SaveToStream(out, TDataPacketFormat(format));
        EXPECT_LT(out.Data().size(), 1000) << format;
    }
}

TEST(Packets, RecordsDeclaringFarMoreMemoryThanTheirBytesAreRefused) {
    // 2,000 NULL values of 65,535 bytes: 4 KB of packet asking for 131 MB.
    // (The one the XML packet fuzzer found asked for 64 MB with 3.5 KB.)
    for (const QByteArray& packet : {NullFixedBytesPacket(2000), NullFixedBytesXml(2000)}) {
        try {
            ReadDataPacket(packet);
            ADD_FAILURE() << "accepted";
        } catch (const EDataPacketError& e) {
            EXPECT_TRUE(
                e.message().contains(QLatin1String("declares more records than it can hold")))
                << e.what();
        }
    }
    // A table of that shape within its allowance still reads.
    for (const QByteArray& packet : {NullFixedBytesPacket(50), NullFixedBytesXml(50)}) {
        const auto store = ReadDataPacket(packet);
        EXPECT_EQ(store->Order().size(), 50u);
        // IsNull(0, 49) checks column 0 of the last of the 50 records.
        EXPECT_TRUE(store->IsNull(0, 49));
    }
}

TEST(Packets, MalformedXmlSaysWhatAndWhere) {
    struct Case {
        const char* xml;
        const char* expected;
    };
    const Case cases[] = {
        {"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" "
         "fieldtype=\"i4\"/></FIELDS></METADATA><ROWDATA><ROW A=\"x\"/>"
         "</ROWDATA></DATAPACKET>",
         "integer"},
        {"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" "
         "fieldtype=\"i3\"/></FIELDS></METADATA></DATAPACKET>",
         "fieldtype \"i3\""},
        {"<DATAPACKET><METADATA><FIELDS>", "line 1"},
        {"<TABLE/>", "DATAPACKET"},
        {"<!DOCTYPE x [<!ENTITY a \"aaaa\">]><DATAPACKET/>", "document type"},
        {"<DATAPACKET><ROWDATA/></DATAPACKET>", "ROWDATA before METADATA"},
        {"<DATAPACKET><METADATA><FIELDS/><PARAMS CHANGE_LOG=\"1 "
         "0\"/></METADATA><ROWDATA/></DATAPACKET>",
         "multiple of three"},
    };
    for (const auto& c : cases) {
        try {
            // ReadXmlPacketText parses the text directly, without a file or stream.
            ReadXmlPacketText(QString::fromLatin1(c.xml));
            ADD_FAILURE() << c.xml;
        } catch (const EDataPacketError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.expected))) << e.what();
        }
    }
}

TEST(Packets, XmlIsReadLeniently) {
    // Byte-order mark, line breaks and indentation, an exponent, a decimal
    // date-time, and a UTF-8 declaration.
    const QByteArray text =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<DATAPACKET Version=\"2.0\">\n  <METADATA>\n    <FIELDS>\n"
        "      <FIELD attrname=\"R\" fieldtype=\"r8\"/>\n"
        "      <FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"10\"/>\n"
        "      <FIELD attrname=\"D\" fieldtype=\"dateTime\"/>\n"
        "    </FIELDS>\n    <PARAMS/>\n  </METADATA>\n  <ROWDATA>\n"
        "    <ROW R=\"1.5E3\" S=\"Pe\xC3\xB1"
        "a\" D=\"19960615T10:00:00000\"/>\n"
        "    <ROW R=\"-0.25\"/>\n  </ROWDATA>\n</DATAPACKET>\n";
    TClientDataSet ds;
    TMemoryStream stream(text);
    ds.LoadFromStream(stream);
    // The dataset is checked without First(), so loading leaves it on the first record.
    ASSERT_EQ(ds.RecordCount(), 2);
    // The exponent form 1.5E3 reads as 1500.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("R")).AsFloat(), 1500.0);
    // The UTF-8 bytes C3 B1 must come out as the single character ñ.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("S")).AsString(), QStringLiteral("Pe\u00F1a"));
    // The compact XML date-time is printed back as yyyy-mm-dd hh:mm:ss.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("D")).AsString(),
              QStringLiteral("1996-06-15 10:00:00"));
    ds.Next();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("R")).AsFloat(), -0.25);
    // The second row has no S attribute, so S is NULL.
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("S")).IsNull());
}

TEST(Packets, XmlDataEditsFieldDefinitions) {
    TClientDataSet ds;
    ds.LoadFromFile(kCds + QStringLiteral("/country.xml"));
    QString xml = ds.XMLData();
    // Rename a field by editing the text and loading it again.
    xml.replace(QStringLiteral("attrname=\"Capital\""), QStringLiteral("attrname=\"Ciudad\""));
    xml.replace(QStringLiteral(" Capital=\""), QStringLiteral(" Ciudad=\""));
    // SetXMLData reloads the dataset from the edited text, so Capital no longer exists.
    ds.SetXMLData(xml);
    EXPECT_EQ(ds.FindField(QStringLiteral("Capital")), nullptr);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Ciudad")).AsString(), QStringLiteral("Buenos Aires"));
    // A broken text leaves the dataset as it was.
    EXPECT_THROW(ds.SetXMLData(QStringLiteral("<DATAPACKET><METADATA>")), EDataPacketError);
}

} // namespace
