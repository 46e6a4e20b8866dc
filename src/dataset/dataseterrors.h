// Exceptions of the table engine.
//
// EDatabaseError reports a misuse of a dataset or its fields (a field that
// does not exist, a value that does not fit, posting without a required
// value, moving while no dataset is open).  EDataPacketError reports a data
// packet that cannot be read: the message says what is wrong and where (a
// byte offset for binary packets, an element and line for XML packets).
#pragma once

#include "core/errors.h"

namespace vm {

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

class EDataPacketError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

} // namespace vm
