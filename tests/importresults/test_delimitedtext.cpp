/*
 * Checks TDelimitedText, which takes the raw bytes of a results file, settles its encoding and
 * separator, and hands out one row of fields at a time together with the line on which that row
 * starts. It also checks OpenSourceRows, which opens a file on disk and reads it the same way.
 * Next returns false at the end of the data and throws ETextTableError, naming the file and line,
 * on a quote left open.
 */
#include "importresults/delimitedtext.h"
#include "importresults/sourcerows.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Reads rows until Next returns false, including the header row. It reuses one QStringList for
// every row and, when asked, keeps the starting line of each row.
std::vector<QStringList> rowsOf(TDelimitedText& text, std::vector<qint64>* lines = nullptr) {
    std::vector<QStringList> rows;
    QStringList fields;
    qint64 line = 0;
    while (text.Next(fields, line)) {
        rows.push_back(fields);
        if (lines) lines->push_back(line);
    }
    return rows;
}

} // namespace

TEST(DelimitedText, DetectsTheSeparatorThatSplitsMost) {
    struct TCase {
        QByteArray data;
        QChar separator;
    };
    // In each case the separator found inside quotes or numbers would lose the count. The tab wins
    // over the comma in "2,5", ';' wins over the quoted "1,234", and ',' wins over the three
    // quoted semicolons. In the first case the leading "stamp" line holds no separator at all.
    const TCase cases[] = {
        {"stamp\nA|B|C\n1|2|3\n", u'|'},
        {"A\tB\tC\n1\t2,5\t3\n", u'\t'},
        {"A;B;C\n\"1,234\";2;3\n", u';'},
        {"A,B,C\n\"x;y;z\",2,3\n", u','},
    };
    for (const TCase& c : cases) {
        TDelimitedText text(c.data, QStringLiteral("f.txt"));
        EXPECT_EQ(text.DetectSeparator(), c.separator) << c.data.constData();
    }
}

TEST(DelimitedText, QuotesCarrySeparatorsQuotesAndLineBreaks) {
    const QByteArray data = "A,B,C\r\n\"x, y\",\"say \"\"hi\"\"\",\"two\nlines\"\r\n\r\nlast,,\n";
    TDelimitedText text(data, QStringLiteral("f.csv"));
    text.SetSeparator(u',');
    std::vector<qint64> lines;
    const auto rows = rowsOf(text, &lines);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], (QStringList{"x, y", "say \"hi\"", "two\nlines"}));
    EXPECT_EQ(rows[2], (QStringList{"last", "", ""}));
    // The quoted line break moves the count on; the empty line is skipped.
    EXPECT_EQ(lines, (std::vector<qint64>{1, 2, 5}));
}

TEST(DelimitedText, ReadsUtf8WithAndWithoutMarkAndLatin1) {
    struct TCase {
        QByteArray data;
        TTextEncoding encoding;
    };
    // Text that is valid UTF-8 reads as UTF-8, with or without the mark. The byte \xE1, which is
    // not valid UTF-8, switches the whole file to Latin-1, where it is á.
    const TCase cases[] = {
        {"SECCION|NOMBRE\n1|Acámbaro\n", TTextEncoding::Utf8},
        {"\xEF\xBB\xBFSECCION|NOMBRE\n1|Ac\xC3\xA1mbaro\n", TTextEncoding::Utf8Bom},
        {"SECCION|NOMBRE\n1|Ac\xE1mbaro\n", TTextEncoding::Latin1},
    };
    for (const TCase& c : cases) {
        TDelimitedText text(c.data, QStringLiteral("f.txt"));
        EXPECT_EQ(text.Encoding(), c.encoding);
        const auto rows = rowsOf(text);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0][0], QStringLiteral("SECCION")); // no mark left in the first field
        EXPECT_EQ(rows[1][1], QStringLiteral("Acámbaro"));
    }
}

// The third row opens a quote that the data never closes. The first two Next calls succeed and
// only the third throws.
TEST(DelimitedText, AQuoteLeftOpenNamesItsLine) {
    const QByteArray data = "A|B\n1|2\n3|\"cut";
    TDelimitedText text(data, QStringLiteral("cut.txt"));
    QStringList fields;
    qint64 line = 0;
    ASSERT_TRUE(text.Next(fields, line));
    ASSERT_TRUE(text.Next(fields, line));
    try {
        text.Next(fields, line);
        FAIL() << "no error";
    } catch (const ETextTableError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("cut.txt, línea 3"))) << e.what();
    }
}

// A mapped file is checked for its encoding piece by piece, each piece given
// back once checked: a file of several pieces whose only Latin-1 byte is on
// its last line is still Latin-1, and one in UTF-8 is read back whole after
// the pages were given back.
TEST(SourceRows, ALargeFileIsDecodedByItsLastLineToo) {
    // The body grows to at least 20 << 20 = 20,971,520 bytes, so the file spans several pieces.
    // rows counts data rows only: every newline except the header's.
    QTemporaryDir dir;
    QByteArray body = "SECCION|NOMBRE\n";
    while (body.size() < (20 << 20))
        body += "1|Ac\xC3\xA1mbaro de la Sierra Alta, municipio largo\n";
    const qint64 rows = body.count('\n') - 1;
    struct TCase {
        QByteArray last;
        QString form, name;
    };
    // With a Latin-1 last line the whole file is read as Latin-1, so the two UTF-8 bytes of á in
    // the earlier rows come back as the two characters "Ã¡".
    const TCase cases[] = {
        {"2|Ac\xE1mbaro\n", QStringLiteral("Latin-1"),
         QStringLiteral("AcÃ¡mbaro de la Sierra Alta, municipio largo")},
        {"2|Ac\xC3\xA1mbaro\n", QStringLiteral("UTF-8"),
         QStringLiteral("Acámbaro de la Sierra Alta, municipio largo")},
    };
    for (const TCase& c : cases) {
        const QString path = dir.filePath(QStringLiteral("grande.txt"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body + c.last);
        f.close();
        const auto source = OpenSourceRows(path);
        EXPECT_TRUE(source->Form().endsWith(c.form)) << source->Form().toStdString();
        QStringList fields;
        qint64 line = 0, count = 0;
        while (source->Next(fields, line)) {
            // The second row read is the first data row, since the header is counted too.
            if (++count == 2) {
                EXPECT_EQ(fields.value(1), c.name);
            }
        }
        // The count is the header plus the body's rows plus the last line. The check after the
        // loop relies on fields still holding the last row once Next returns false.
        EXPECT_EQ(count, rows + 2);
        EXPECT_EQ(fields.value(1), QStringLiteral("Acámbaro"));
    }
}
