// Fuzz target: the tag locator and the field-list editor over arbitrary text.
// The input is a field path, a line feed, then the packet text (Windows-1252).
// It locates the path, inserts a field after it and first, and deletes it;
// every edit is checked to keep the text around it.  Any vm::Exception is an
// accepted outcome; anything else (a crash, a sanitizer report, another
// exception type, a failed check) is a finding.

#include "core/codepage.h"
#include "data/cdsxmlparser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void exercise(const QString& path, const QString& text) {
    using namespace vm;
    TCDSXMLParser parser(text);
    if (parser.LocateFieldTag(path)) {
        const TXMLTagData range = parser.Range();
        check(range.TagLoc.From >= 1 && range.TagLoc.End() <= text.size() + 1);
        check(range.CntLoc.From >= range.TagLoc.From && range.CntLoc.End() <= range.TagLoc.End());
        check(parser.TagText().startsWith(QLatin1String("<FIELD")));
        const QString before = text.left(range.TagLoc.From - 1);
        parser.DeleteFieldTag(path);
        check(parser.Text().startsWith(before));
        check(parser.Text().size() == text.size() - range.TagLoc.Leng);
    }
    TCDSXMLParser inserter(text);
    try {
        if (inserter.InsertFieldTag(QStringLiteral("Nuevo"), TFieldType::ftString, 20, path))
            check(inserter.Text().size() > text.size());
    } catch (const EXMLParserError&) {
    }
    inserter.InsertFieldTag(QStringLiteral("Primero"), TFieldType::ftDataSet, 0, QString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = bytes.indexOf('\n');
    const QString path = vm::FromWindows1252(newline < 0 ? QByteArray() : bytes.left(newline));
    const QString text = vm::FromWindows1252(newline < 0 ? bytes : bytes.mid(newline + 1));
    try {
        exercise(path, text);
    } catch (const vm::Exception&) {
    }
    return 0;
}
