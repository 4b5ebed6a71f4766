// Registers the menu and progression types.
#include "menus/mode_selection.h"
#include "menus/rewarded_manager.h"

namespace bh {

void registerMenuTypes(Registry& r) {
    r.component<RewardedManager>("RewardedManager");
    r.component<ModeSelection>("ModeSelection");
}

}  // namespace bh
