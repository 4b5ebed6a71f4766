/*
 * Turns an Escape press into one button click. Each loaded handler works out the same winner among
 * all of them and acts only if that is itself, and the shared handledFrame_ then stops the others
 * for the rest of the frame.
 */
#include "menus/escape_key.h"

#include <cstdint>

#include "platform/touch_input.h"

namespace bh {

Button* EscapeKey::target() const {
    for (const Ref<Button>& b : buttons)
        if (b && b->interactable && b->activeAndEnabled()) return b.get();
    return nullptr;
}

void EscapeKey::onUpdate() {
    if (!input().pressed(KeyCode::Escape)) return;
    // One press, one action: a click may open or close what another handler would act on in the
    // same frame.
    if (handledFrame_ == engine().frameCount()) return;
    EscapeKey* winner = nullptr;
    // The strict comparison keeps the handler found first when priorities are equal.
    for (EscapeKey* h : engine().findComponents<EscapeKey>())
        if (h->activeAndEnabled() && h->target() && (!winner || h->priority > winner->priority)) winner = h;
    if (winner != this) return;
    // Noted before the click, because the click may change which handlers and buttons are usable.
    handledFrame_ = engine().frameCount();
    target()->click();
}

// UINT64_MAX stands for no frame yet. A new run sets it back, so a number left from the previous
// run cannot swallow a press.
uint64_t EscapeKey::handledFrame_ = UINT64_MAX;

void EscapeKey::describe(TypeBuilder<EscapeKey>& t) {
    t.field("buttons", &EscapeKey::buttons);
    t.field("priority", &EscapeKey::priority);
    t.onNewRun([] { handledFrame_ = UINT64_MAX; });
}

void ConfirmPanel::Open() { object().setActive(true); }

void ConfirmPanel::Cancel() { object().setActive(false); }

void ConfirmPanel::Confirm() {
    // Hidden before the actions run, as they may take this object's scene away.
    object().setActive(false);
    const auto bindings = onConfirm;  // an action may unload this scene
    for (const Binding& b : bindings) b.invoke();
}

void ConfirmPanel::describe(TypeBuilder<ConfirmPanel>& t) {
    t.field("onConfirm", &ConfirmPanel::onConfirm);
    t.op("Open", &ConfirmPanel::Open);
    t.op("Cancel", &ConfirmPanel::Cancel);
    t.op("Confirm", &ConfirmPanel::Confirm);
}

}  // namespace bh
