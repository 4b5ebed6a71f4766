// Escape (the controller's Start) on every screen: it clicks the first usable button of a list, so
// each screen says in its content what going back means there (close a panel, the back button,
// pause, ask to quit). When several of these are loaded (a screen's and the alert panel's kept
// one), only the one of highest priority with a usable button acts.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine.h"

namespace bh {

class EscapeKey : public Component {
public:
    /// Tried in order; the first one that is active and interactable is clicked.
    std::vector<Ref<Button>> buttons;
    /// Among several loaded handlers with a usable button, the highest acts (ties: the first in hierarchy order).
    int priority = 0;

    /// The button an Escape press would click now, or nullptr.
    Button* target() const;

    void onUpdate() override;
    static void describe(TypeBuilder<EscapeKey>& t);

private:
    static uint64_t handledFrame_;  // the frame whose press has been handled
};

/// A yes / no question on its own object: Open shows it, Cancel hides it, Confirm hides it and runs
/// `onConfirm` (quitting the game, leaving a level).
class ConfirmPanel : public Component {
public:
    std::vector<Binding> onConfirm;

    void Open();
    void Cancel();
    void Confirm();
    static void describe(TypeBuilder<ConfirmPanel>& t);
};

}  // namespace bh
