// The content check of the level scene's lists: every list of the level set-up has one entry per
// level, the level selection screen one button per level and the garage one vehicle per vehicle of
// the level scene, so that no stored level or vehicle number can point past the lists.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace bh {

/// The errors of the level lists in `content` (empty when they agree).
std::vector<std::string> checkLevelLists(Content& content);

}  // namespace bh
