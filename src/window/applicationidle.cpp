/*
 * Keeps a stack of idle handlers, and the top entry is the one that runs, driven by a single
 * zero-interval timer that Schedule starts or stops after every change. Entry 0 is a base slot
 * with token 0. Install pushes a handler, Restore erases one by its token, and SetOnIdle
 * overwrites whatever is on top.
 */
#include "applicationidle.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace vm {

TApplicationIdle& TApplicationIdle::Instance() {
    static TApplicationIdle idle;
    return idle;
}

TIdleEvent TApplicationIdle::OnIdle() const {
    return entries_.back().handler;
}

void TApplicationIdle::SetOnIdle(TIdleEvent handler) {
    entries_.back().handler = std::move(handler);
    Schedule();
}

int TApplicationIdle::Install(TIdleEvent handler) {
    const int token = nextToken_++;
    entries_.push_back(Entry{token, std::move(handler)});
    Schedule();
    return token;
}

void TApplicationIdle::Restore(int token) {
    // The search skips entry 0, so the base slot is never erased and back() always has an entry.
    auto it = std::find_if(entries_.begin() + 1, entries_.end(),
                           [token](const Entry& e) { return e.token == token; });
    if (it == entries_.end()) return;
    entries_.erase(it);
    Schedule();
}

bool TApplicationIdle::Installed(int token) const {
    return std::any_of(entries_.begin() + 1, entries_.end(),
                       [token](const Entry& e) { return e.token == token; });
}

bool TApplicationIdle::RunTurn() {
    // A copy: the handler may replace itself while it runs.
    const TIdleEvent handler = entries_.back().handler;
    bool done = true;
    if (handler) {
        try {
            handler(done);
        } catch (...) {
            // A throwing handler counts as done, so the timer stops instead of calling it again at
            // once.
            done = true;
        }
    }
    return done;
}

// The timer runs while the current handler wants more turns.
void TApplicationIdle::Schedule() {
    ++generation_;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(app);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, [this] {
            // A handler that put another one in place still lets that one run.
            const int generation = generation_;
            // Example: generation is 4 when the turn starts, and a handler that calls SetOnIdle
            // raises it to 5. Even with done true, the timer keeps running so the new handler gets
            // its turn.
            if (RunTurn() && generation == generation_) timer->stop();
        });
    }
    if (entries_.back().handler)
        timer->start();
    else
        timer->stop();
}

} // namespace vm
