// Registers the menu and progression types.
#include "menus/control_hint.h"
#include "menus/controls_screen.h"
#include "menus/escape_key.h"
#include "menus/garage_stats.h"
#include "menus/level_selection.h"
#include "menus/loading_info.h"
#include "menus/main_menu_ui.h"
#include "menus/mode_selection.h"
#include "menus/player_selection.h"
#include "menus/rewarded_manager.h"
#include "menus/settings_screen.h"
#include "menus/toast.h"
#include "menus/ui_effects.h"

namespace bh {

// The quoted names are plain strings, independent of the C++ identifiers: renaming a class does
// not change the name it is registered under.
void registerMenuTypes(Registry& r) {
    r.component<RewardedManager>("RewardedManager");
    r.component<MainMenuUI>("MainMenuUI");
    r.component<ModeSelection>("ModeSelection");
    r.component<LevelSelection>("LevelSelection");
    // Registered as a record because it is a plain struct, not a Component: PlayerSelection holds
    // its profiles by value in playersData.
    r.record<PlayerProfile>("PlayerProfile");
    r.component<PlayerSelection>("PlayerSelection");
    // Shares a header with PlayerSelection but is a component of its own, so it needs its own
    // entry.
    r.component<Selected>("Selected");
    r.component<UIAnimation>("UIAnimation");
    r.component<CashActivate>("CashActivate");
    r.component<EscapeKey>("EscapeKey");
    r.component<ConfirmPanel>("ConfirmPanel");
    r.component<Toast>("Toast");
    r.component<SettingsScreen>("SettingsScreen");
    // The second record here; the other entries apart from PlayerProfile are components.
    r.record<ControlRow>("ControlRow");
    r.component<ControlsScreen>("ControlsScreen");
    r.component<LoadingInfo>("LoadingInfo");
    r.component<ControlHint>("ControlHint");
    r.component<GarageStats>("GarageStats");
    r.component<Turntable>("Turntable");
}

}  // namespace bh
