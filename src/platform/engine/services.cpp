// The engine's services as free functions of their platform headers.
#include "platform/engine/world.h"
#include "platform/settings_store.h"

namespace bh {

SettingsStore& settings() { return Engine::get().store(); }

}  // namespace bh
