// Runs a list of bound operations once when its object first starts, after an optional wait in
// game time: how a level root starts its countdown, its mission clock or an opening move.
#pragma once

#include <vector>

#include "platform/engine.h"

namespace bh {

class StartCalls : public Component {
public:
    /// Seconds of game time between the start and the calls (0: at the start itself).
    double delay = 0;
    /// The operations to run, in order (object, component type, operation, optional argument).
    std::vector<Binding> calls;

    void onStart() override;

    static void describe(TypeBuilder<StartCalls>& t);

private:
    void runCalls();
};

}  // namespace bh
