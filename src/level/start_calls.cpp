#include "level/start_calls.h"

namespace bh {

void StartCalls::onStart() {
    if (delay <= 0) {
        runCalls();
        return;
    }
    callAfter(delay, [this] { runCalls(); });
}

// A call may deactivate or destroy this object; the list is copied first, as a button does.
void StartCalls::runCalls() {
    auto list = calls;
    for (const Binding& b : list) b.invoke();
}

void StartCalls::describe(TypeBuilder<StartCalls>& t) {
    t.field("delay", &StartCalls::delay).range(0, 3600);
    t.field("calls", &StartCalls::calls);
}

}  // namespace bh
