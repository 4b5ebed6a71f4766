#include "level/trigger_calls.h"

namespace bh {

void TriggerCalls::onTriggerEnter(Volume& other) {
    if (tag.empty() || other.object().tag() != tag) return;
    if (once && fired) return;
    fired = true;
    for (const Ref<SceneObject>& o : hide)
        if (o) o->setActive(false);
    for (const Ref<SceneObject>& o : show)
        if (o) o->setActive(true);
    // A call may deactivate or destroy this object; the list is copied first, as a button does.
    auto list = calls;
    for (const Binding& b : list) b.invoke();
}

void TriggerCalls::describe(TypeBuilder<TriggerCalls>& t) {
    t.field("tag", &TriggerCalls::tag);
    t.field("calls", &TriggerCalls::calls);
    t.field("hide", &TriggerCalls::hide);
    t.field("show", &TriggerCalls::show);
    t.field("once", &TriggerCalls::once);
    t.field("fired", &TriggerCalls::fired);
}

}  // namespace bh
