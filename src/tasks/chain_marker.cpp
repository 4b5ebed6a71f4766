/*
 * Each frame the links are walked in order; the first active one with an enabled box volume gets
 * the marker, and the walk stops there.
 */
#include "tasks/chain_marker.h"

namespace bh {

void ChainMarker::onUpdate() {
    for (const Ref<SceneObject>& link : links) {
        SceneObject* o = link.get();
        if (!o || !o->activeInTree()) continue;
        const BoxVolume* box = o->getComponent<BoxVolume>();
        if (!box || !box->enabled()) continue;
        transform().setPosition(o->transform().position() + Vec3(0, height, 0));
        return showChildren(true);
    }
    // Only the children are hidden: the object itself stays active so that onUpdate keeps looking
    // for a link.
    showChildren(false);
}

void ChainMarker::showChildren(bool on) {
    for (size_t i = 0; i < object().childCount(); ++i) {
        SceneObject* c = object().child(i);
        if (c->activeFlag() != on) c->setActive(on);
    }
}

void ChainMarker::describe(TypeBuilder<ChainMarker>& t) {
    t.field("links", &ChainMarker::links);
    t.field("height", &ChainMarker::height).range(-1000, 1000);
}

}  // namespace bh
