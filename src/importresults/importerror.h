// EImportError: a results file, mapping or atlas that cannot be imported.
// The message names the file and, where there is one, the line and the
// column, ready to show.
#pragma once

#include "core/errors.h"

namespace vm {

class EImportError : public Exception {
public:
    using Exception::Exception;
};

// The import was cancelled by the user.
class EImportCancelled : public EImportError {
public:
    using EImportError::EImportError;
};

} // namespace vm
