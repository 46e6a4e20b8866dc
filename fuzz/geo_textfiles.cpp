// Fuzz target: the small text files the geography import reads (the
// crosswalk of renumbered sections and the municipality names file), both
// parsed from the same arbitrary bytes.  A vm::Exception is an accepted
// outcome; anything else is a finding.

#include "core/errors.h"
#include "importgeo/crosswalk.h"
#include "importgeo/geomapping.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vm;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        TCrosswalk::Parse(bytes, QStringLiteral("fuzz"));
    } catch (const Exception&) {
    }
    try {
        ParseNamesFile(bytes, QStringLiteral("fuzz"));
    } catch (const Exception&) {
    }
    return 0;
}
