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
    return it == axes_.end() ? 0.0f : it->second;
}

void Input::setKey(KeyCode k, bool down) {
    if (down && !target_.count(k)) {
        target_.insert(k);
        downEvents_.insert(k);
    } else if (!down && target_.count(k)) {
        target_.erase(k);
        upEvents_.insert(k);
    }
}

void Input::setAxis(const std::string& name, float value) { axes_[name] = value; }

void Input::beginFrame() {
    pressed_ = std::move(downEvents_);
    released_ = std::move(upEvents_);
    downEvents_.clear();
    upEvents_.clear();
    held_ = target_;
}

void Input::clear() {
    for (KeyCode k : target_) upEvents_.insert(k);
    target_.clear();
    axes_.clear();
}

Input& input() { return Engine::get().input(); }

}  // namespace bh
