// The profile save the game does after a level: four integers, then one flush. Shared by the
// benchmark and store_save_n so that both measure the same thing.
#pragma once

#include "platform/settings_store.h"

#include <cstdint>

namespace bh::bench {

/// Saves the profile with every value derived from `n` (each save writes all four keys, changed or
/// not). Returns what flush returns.
inline bool saveProfile(SettingsStore& store, int32_t n) {
    store.setInt("level", n);
    store.setInt("levelUnlock", n + 1);
    store.setInt("currentPlayer", n % 4);
    store.setInt("coins", n * 10);
    return store.flush();
}

}  // namespace bh::bench
