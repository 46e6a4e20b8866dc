// Collects the lines written to the debugger output channel while alive.
#pragma once

#include "core/debugoutput.h"

#include <QStringList>

namespace vm::test {

// Every capture shares one static list: the constructor clears it and installs Handler, and the
// destructor restores the previous handler. While a capture lives, messages of other categories
// are dropped rather than passed on.
class TDebugCapture {
public:
    TDebugCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler(&Handler);
    }
    ~TDebugCapture() { qInstallMessageHandler(previous_); }
    const QStringList& Lines() const { return lines(); }

private:
    static QStringList& lines() {
        static QStringList collected;
        return collected;
    }
    static void Handler(QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (context.category && QByteArray(context.category) == "velmarin.debug") lines() << text;
    }
    QtMessageHandler previous_;
};

} // namespace vm::test
