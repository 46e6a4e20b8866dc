// The tag locator and the field-list editor of XML data packets.

#include "data/cdsxmlparser.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vm;

namespace {

const QString kTree = QStringLiteral(
    "<A><BB/><B x=\"1\"/><B x=\"2\" y=\"5\"><B x=\"3\"></B><B\n x=\"4\"/></B><C/></A>");

struct FindCase {
    const char* what;
    QString name;
    QString filter;
    int index;
    bool found;
    const char* tag;
    const char* content;
    const char* attributes;
};

TEST(TagLocator, FindTagChoosesByIndexOrAttributeAmongSiblings) {
    const FindCase cases[] = {
        {"first", "B", {}, 1, true, "<B x=\"1\"/>", "", "x=\"1\""},
        {"index 0 is the first", "B", {}, 0, true, "<B x=\"1\"/>", "", "x=\"1\""},
        {"second, with content",
         "B",
         {},
         2,
         true,
         "<B x=\"2\" y=\"5\"><B x=\"3\"></B><B\n x=\"4\"/></B>",
         "<B x=\"3\"></B><B\n x=\"4\"/>",
         "x=\"2\" y=\"5\""},
        {"inner elements are not siblings", "B", {}, 3, false, "", "", ""},
        {"filter completed with =\"", "B", "y", 0, true,
         "<B x=\"2\" y=\"5\"><B x=\"3\"></B><B\n x=\"4\"/></B>", "<B x=\"3\"></B><B\n x=\"4\"/>",
         "x=\"2\" y=\"5\""},
        {"filter with value", "B", "x=\"1\"", 0, true, "<B x=\"1\"/>", "", "x=\"1\""},
        {"filter inside another B", "B", "x=\"3\"", 0, false, "", "", ""},
        {"name prefix is no match", "BB", {}, 1, true, "<BB/>", "", ""},
        {"no attributes", "C", {}, 1, true, "<C/>", "", ""},
        {"absent", "D", {}, 1, false, "", "", ""},
    };
    for (const FindCase& c : cases) {
        TCustomXMLParser p(kTree);
        EXPECT_EQ(p.FindTag(c.name, c.filter, c.index), c.found) << c.what;
        if (!c.found) continue;
        EXPECT_EQ(p.TagText(), QString::fromUtf8(c.tag)) << c.what;
        EXPECT_EQ(p.ContentText(), QString::fromUtf8(c.content)) << c.what;
        EXPECT_EQ(p.AttributeText(), QString::fromUtf8(c.attributes)) << c.what;
    }
}

TEST(TagLocator, SearchesGoOnInsideTheFoundElementAndEditsKeepTheRest) {
    TCustomXMLParser p(kTree);
    ASSERT_TRUE(p.FindTag(QStringLiteral("B"), {}, 2));
    ASSERT_TRUE(p.FindTag(QStringLiteral("B"), QStringLiteral("x=\"4\"")));
    EXPECT_EQ(p.TagText(), QStringLiteral("<B\n x=\"4\"/>"));
    EXPECT_EQ(p.AttributeText(), QStringLiteral(" x=\"4\"")); // after the first blank only
    EXPECT_EQ(p.Range().TagLoc.From, kTree.indexOf(QStringLiteral("<B\n")) + 1);

    p.DeleteTag();
    EXPECT_EQ(p.Text(),
              QStringLiteral("<A><BB/><B x=\"1\"/><B x=\"2\" y=\"5\"><B x=\"3\"></B></B><C/></A>"));
    ASSERT_TRUE(p.FindTag(QStringLiteral("C")));
    p.InsertBeforeTag(QStringLiteral("<D/>"));
    ASSERT_TRUE(p.FindTag(QStringLiteral("C")));
    p.InsertAfterTag(QStringLiteral("<E/>"));
    ASSERT_TRUE(p.FindTag(QStringLiteral("A")));
    p.InsertAtContentStart(QStringLiteral("<F/>"));
    EXPECT_EQ(
        p.Text(),
        QStringLiteral(
            "<A><F/><BB/><B x=\"1\"/><B x=\"2\" y=\"5\"><B x=\"3\"></B></B><D/><C/><E/></A>"));
}

TEST(TagLocator, MalformedTextIsReported) {
    const struct {
        QString text;
        const char* message;
    } cases[] = {
        {QStringLiteral("<A><B x=\"1\""), "Malformed XML: '>' delimiter not found"},
        {QStringLiteral("<A><B>text</A>"), "Malformed XML: Tag B not closed"},
        {QStringLiteral("<A><B><B></B></A>"), "Malformed XML: Tag B not closed"},
        {QStringLiteral("<A><B><B></A>"), "Malformed XML: Tag B not closed"},
    };
    for (const auto& c : cases) {
        TCustomXMLParser p(c.text);
        try {
            p.FindTag(QStringLiteral("B"));
            ADD_FAILURE() << c.text.toStdString();
        } catch (const EXMLParserError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.text.toStdString();
        }
    }
}

// A packet with a nested table whose field names repeat the outer ones.
const QString kNested = QStringLiteral(
    "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"Seccion\" fieldtype=\"i4\"/>"
    "<FIELD attrname=\"Casillas\" fieldtype=\"nested\"><FIELDS><FIELD attrname=\"Clave\" "
    "fieldtype=\"i4\"/>"
    "<FIELD attrname=\"Votos\" fieldtype=\"i4\"/></FIELDS><PARAMS/></FIELD>"
    "<FIELD attrname=\"Votos\" fieldtype=\"r8\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
    "<ROW Seccion=\"1\" Votos=\"30\"><Casillas><ROWCasillas Clave=\"1\" Votos=\"10\"/>"
    "<ROWCasillas Clave=\"2\" Votos=\"20\"/></Casillas></ROW></ROWDATA></DATAPACKET>");

TEST(CDSXMLParser, LocatesFieldsByNameAndPath) {
    TCDSXMLParser p(kNested);
    ASSERT_TRUE(p.LocateFieldTag(QStringLiteral("Votos")));
    EXPECT_EQ(p.TagText(), QStringLiteral("<FIELD attrname=\"Votos\" fieldtype=\"r8\"/>"));
    ASSERT_TRUE(p.LocateFieldTag(QStringLiteral("Casillas/Votos")));
    EXPECT_EQ(p.TagText(), QStringLiteral("<FIELD attrname=\"Votos\" fieldtype=\"i4\"/>"));
    EXPECT_FALSE(p.LocateFieldTag(QStringLiteral("Clave")));
    EXPECT_FALSE(p.LocateFieldTag(QStringLiteral("Seccion/Clave")));
    EXPECT_FALSE(p.LocateFieldTag(QStringLiteral("Casillas/Nada")));
    EXPECT_FALSE(p.LocateFieldTag(QStringLiteral("votos"))); // names as the packet spells them

    p.DeleteFieldTag(QStringLiteral("Casillas/Clave"));
    EXPECT_FALSE(p.Text().contains(QLatin1String("<FIELD attrname=\"Clave\"")));
    EXPECT_TRUE(p.Text().contains(QLatin1String("ROWCasillas Clave=\"1\""))); // rows are left alone
    const QString before = p.Text();
    p.DeleteFieldTag(QStringLiteral("Nada"));
    EXPECT_EQ(p.Text(), before);
}

TEST(CDSXMLParser, InsertsOneFieldElementPerType) {
    const struct {
        const char* type;
        int size;
        const char* element;
    } cases[] = {
        {"ftString", 20, "<FIELD attrname=\"N\" fieldtype=\"string\" WIDTH=\"20\" />"},
        {"ftSmallint", 0, "<FIELD attrname=\"N\" fieldtype=\"i2\" />"},
        {"ftInteger", 0, "<FIELD attrname=\"N\" fieldtype=\"i4\" />"},
        {"ftLargeint", 0, "<FIELD attrname=\"N\" fieldtype=\"i8\" />"},
        {"ftWord", 0, "<FIELD attrname=\"N\" fieldtype=\"ui2\" />"},
        {"ftFloat", 0, "<FIELD attrname=\"N\" fieldtype=\"r8\" />"},
        {"ftCurrency", 0, "<FIELD attrname=\"N\" fieldtype=\"r8\" SUBTYPE=\"Money\" />"},
        {"ftBoolean", 0, "<FIELD attrname=\"N\" fieldtype=\"boolean\" />"},
        {"ftDate", 0, "<FIELD attrname=\"N\" fieldtype=\"date\" />"},
        {"ftVarBytes", 8, "<FIELD attrname=\"N\" fieldtype=\"bin.hex\" WIDTH=\"8\" />"},
        {"ftBytes", 8, "<FIELD attrname=\"N\" fieldtype=\"bin.hex\" WIDTH=\"8\" />"},
        {"ftTime", 0, "<FIELD attrname=\"N\" fieldtype=\"time\" />"},
        {"ftDateTime", 0, "<FIELD attrname=\"N\" fieldtype=\"dateTime\" />"},
        {"ftBlob", 0, "<FIELD attrname=\"N\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\" />"},
        {"ftMemo", 0, "<FIELD attrname=\"N\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\" />"},
        {"ftGraphic", 0, "<FIELD attrname=\"N\" fieldtype=\"bin.hex\" SUBTYPE=\"Graphics\" />"},
        {"ftDataSet", 0,
         "<FIELD attrname=\"N\" fieldtype=\"nested\"><FIELDS><FIELD attrname=\"Dummy\" "
         "fieldtype=\"i4\" />"
         "</FIELDS><PARAMS/></FIELD>"},
    };
    for (const auto& c : cases) {
        TCDSXMLParser p(kNested);
        ASSERT_TRUE(p.InsertFieldTag(QStringLiteral("N"), QString::fromLatin1(c.type), c.size, {}))
            << c.type;
        EXPECT_TRUE(p.Text().contains(QStringLiteral("<METADATA><FIELDS>") +
                                      QString::fromLatin1(c.element) +
                                      QStringLiteral("<FIELD attrname=\"Seccion\"")))
            << c.type;
    }
    TCDSXMLParser p(kNested);
    EXPECT_FALSE(p.InsertFieldTag(QStringLiteral("N"), QStringLiteral("ftWideString"), 0, {}));
    EXPECT_EQ(p.Text(), kNested);
}

TEST(CDSXMLParser, InsertsAfterAFieldOrReportsWhatIsMissing) {
    TCDSXMLParser p(kNested);
    ASSERT_TRUE(p.InsertFieldTag(QStringLiteral("PAN"), TFieldType::ftInteger, 0,
                                 QStringLiteral("Casillas/Clave")));
    EXPECT_TRUE(
        p.Text().contains(QLatin1String("<FIELD attrname=\"Clave\" fieldtype=\"i4\"/><FIELD "
                                        "attrname=\"PAN\" fieldtype=\"i4\" />")));
    ASSERT_TRUE(p.InsertFieldTag(QStringLiteral("PRI"), TFieldType::ftInteger, 0,
                                 QStringLiteral("Casillas")));
    EXPECT_TRUE(p.Text().contains(QLatin1String("<PARAMS/></FIELD><FIELD attrname=\"PRI\"")));

    // Whichever field comes last, a missing one is missing.
    for (const QString& missing : {QStringLiteral("Nada"), QStringLiteral("Casillas/Nada")}) {
        try {
            p.InsertFieldTag(QStringLiteral("X"), TFieldType::ftInteger, 0, missing);
            ADD_FAILURE() << missing.toStdString();
        } catch (const EXMLParserError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("¡Field not found!"));
        }
    }
    TCDSXMLParser noFields(QStringLiteral("<DATAPACKET><METADATA></METADATA></DATAPACKET>"));
    for (const auto& run : std::initializer_list<std::function<void()>>{
             [&] { noFields.InsertFieldTag(QStringLiteral("X"), TFieldType::ftInteger, 0, {}); },
             [&] { noFields.LocateFieldTag(QStringLiteral("X")); }}) {
        try {
            run();
            ADD_FAILURE();
        } catch (const EXMLParserError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Malformed ClientDataset XML"));
        }
    }
}

} // namespace
