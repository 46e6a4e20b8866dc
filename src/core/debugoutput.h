// The debugger output channel: one diagnostic line at a time, written through
// the logging category "velmarin.debug" (standard error by default).  A few
// operations report what they do here (page links, refused frame
// destruction, browser navigations, the mark texts of the place chart);
// nothing reads these lines back.
#pragma once

#include <QLoggingCategory>
#include <QString>

namespace vm {

Q_DECLARE_LOGGING_CATEGORY(lcDebugOutput)

// Writes `line` as one line of the channel.
void OutputDebugLine(const QString& line);

} // namespace vm
