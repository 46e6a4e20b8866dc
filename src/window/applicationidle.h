// TApplicationIdle: the application's idle event.
//
// One handler at a time runs whenever the event loop has nothing else to do;
// it reports whether it is done: "not done" asks for another turn at once,
// "done" rests until the handler is replaced.  A window that borrows idle
// time installs its own handler and later restores what it saved; when
// several windows borrow it at once and give it back out of order, each
// restore removes only its own handler, so no handler of a window that is
// gone is ever put back.
//
// Owns the handlers and a zero-interval timer (a child of the application
// object).  A handler that throws ends its turn; the exception is dropped so
// that an idle turn can never take the event loop down.
#pragma once

#include <functional>
#include <vector>

namespace vm {

using TIdleEvent = std::function<void(bool& done)>;

class TApplicationIdle {
public:
    static TApplicationIdle& Instance();

    // The handler that runs now (empty when none).
    TIdleEvent OnIdle() const;
    // Replaces the running handler, as writing the application's property does.
    void SetOnIdle(TIdleEvent handler);
    // Puts `handler` in place of the running one and answers a token that
    // gives the previous one back.
    int Install(TIdleEvent handler);
    // Gives back what Install saved: the handler installed with `token` goes,
    // and whatever ran before it runs again if it was the running one.
    void Restore(int token);
    bool Installed(int token) const;

    // One idle turn now; answers whether the handler reported done (true
    // when there is no handler).
    bool RunTurn();

private:
    struct Entry {
        int token;
        TIdleEvent handler;
    };
    TApplicationIdle() = default;
    void Schedule();

    std::vector<Entry> entries_{Entry{0, {}}};
    int nextToken_ = 1;
    int generation_ = 0; // raised by every change of the handlers
};

} // namespace vm
