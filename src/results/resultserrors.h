// Exceptions of the results engine.
//
// EListError is a position outside a list of definitions (a caller's fault);
// EColumnDefinitionsError says which resource, row and property of the
// stored definitions or place names could not be read, so that a damaged
// resource fails loudly at start-up instead of showing wrong columns.
#pragma once

#include "core/errors.h"

namespace vm {

class EListError : public Exception {
public:
    using Exception::Exception;
};

class EColumnDefinitionsError : public Exception {
public:
    using Exception::Exception;
};

} // namespace vm
