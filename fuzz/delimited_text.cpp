// Fuzz target: read a plain-text results table from arbitrary bytes: the
// encoding and the separator as the import detects them, then every row.
// An ETextTableError (a quote left open) is an accepted outcome; anything
// else (a crash, a sanitizer report, another exception) is a finding.

#include "importresults/delimitedtext.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vm;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TDelimitedText text(bytes, QStringLiteral("fuzz.txt"));
    text.SetSeparator(text.DetectSeparator());
    QStringList fields;
    qint64 line = 0, previous = 0;
    try {
        while (text.Next(fields, line)) {
            if (line <= previous || fields.isEmpty()) __builtin_trap();
            previous = line;
        }
    } catch (const ETextTableError&) {
    }
    return 0;
}
