#include "debugoutput.h"

namespace vm {

Q_LOGGING_CATEGORY(lcDebugOutput, "velmarin.debug")

void OutputDebugLine(const QString& line) {
    qCDebug(lcDebugOutput).noquote() << line;
}

} // namespace vm
