/*
 * Keeps the state of keys and named axes, each held on behalf of an owner. setKey and setAxis
 * record changes as they arrive; beginFrame then publishes the key changes as the frame's pressed,
 * released and held sets, while axis reads the current values directly. A key stays down as long
 * as one owner holds it, so several feeders can share it.
 */
#include <cmath>
#include <cstring>

#include "platform/engine/world.h"
#include "platform/touch_input.h"

namespace bh {

namespace {
const char* const kNames[] = {
#define BH_KEY_NAME(n) #n,
    BH_KEY_CODES(BH_KEY_NAME)
#undef BH_KEY_NAME
};
}  // namespace

const char* keyName(KeyCode k) {
    const auto i = static_cast<size_t>(k);
    return i < std::size(kNames) ? kNames[i] : "None";
}

bool keyFromName(const std::string& name, KeyCode& out) {
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (name == kNames[i]) {
            out = static_cast<KeyCode>(i);
            return true;
        }
    return false;
}

float Input::axis(const std::string& name) const {
    auto it = axes_.find(name);
    if (it == axes_.end()) return 0.0f;
    float best = 0;
    for (auto& [owner, v] : it->second)
        if (std::fabs(v) > std::fabs(best)) best = v;
    return best;
}

void Input::setKey(KeyCode k, bool down, const void* owner) {
    // The direct feeder (a scenario) presses keys and buttons as a player would.
    if (down && !owner && k != KeyCode::None && k < KeyCode::MouseLeft) notePress(std::string("key:") + keyName(k));
    auto& owners = holders_[k];
    const bool was = !owners.empty();
    if (down) owners.insert(owner);
    else owners.erase(owner);
    const bool now = !owners.empty();
    if (now && !was) downEvents_.insert(k);
    if (!now && was) upEvents_.insert(k);
    // Drops the entry that the lookup above may just have created: beginFrame and clear take every
    // entry in holders_ as a held key.
    if (!now) holders_.erase(k);
}

void Input::setAxis(const std::string& name, float value, const void* owner) {
    auto& owners = axes_[name];
    if (value == 0.0f) owners.erase(owner);
    else owners[owner] = value;
}

void Input::beginFrame() {
    pressed_ = std::move(downEvents_);
    released_ = std::move(upEvents_);
    downEvents_.clear();
    upEvents_.clear();
    held_.clear();
    for (auto& [k, owners] : holders_) held_.insert(k);
}

// Held keys queue a release, which the next beginFrame publishes; axes fall to 0 at once.
void Input::clear() {
    for (auto& [k, owners] : holders_) upEvents_.insert(k);
    holders_.clear();
    axes_.clear();
}

Input& input() { return Engine::get().input(); }

}  // namespace bh
