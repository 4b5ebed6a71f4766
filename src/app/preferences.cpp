#include "app/preferences.h"

#include "menus/rewarded_manager.h"
#include "platform/settings_store.h"

namespace bh {

std::unique_ptr<Preferences> Preferences::_instance;

Preferences& Preferences::Instance() {
    if (!_instance) {
        // The constructor is private, so std::make_unique could not call it.
        _instance.reset(new Preferences());
        _instance->Load();
    }
    return *_instance;
}

namespace {

// The integer under `key`; a value of another kind counts as absent, with one log line.
int readInt(SettingsStore& s, const char* key, int fallback) {
    if (s.hasKey(key) && !s.holdsInt(key)) {
        logLine(std::string("settings: \"") + key + "\" holds text, not a number; it counts as absent (" +
                std::to_string(fallback) + ")");
        return fallback;
    }
    return s.getInt(key, fallback);
}

}  // namespace

void Preferences::Load() {
    SettingsStore& s = settings();
    _level = readInt(s, "level", 1);
    _levelUnlock = readInt(s, "levelUnlock", 1);
    _currentPlayer = readInt(s, "currentPlayer", 0);
    _coins = readInt(s, "coins", 0);
    if (_levelUnlock < 1) {
        // Level 1 is always open.
        logLine("settings: \"levelUnlock\" " + std::to_string(_levelUnlock) + " is below 1; 1 is used");
        _levelUnlock = 1;
    }
    if (!s.saveProblem().empty()) tellNotSaved(s.saveProblem());
}

void Preferences::Save() {
    SettingsStore& s = settings();
    s.setInt("level", _level);
    s.setInt("levelUnlock", _levelUnlock);
    s.setInt("currentPlayer", _currentPlayer);
    s.setInt("coins", _coins);
    // A failed save is never silent: the store logs it, the player is told, the next save tries again.
    if (s.flush()) notSavedTold_ = false;
    else tellNotSaved(s.saveProblem().empty() ? std::string("the settings store refused it") : s.saveProblem());
}

void Preferences::tellNotSaved(const std::string& why) {
    if (notSavedTold_) return;
    RewardedManager* alerts = RewardedManager::Instance();
    if (!alerts) return;  // no alert panel yet: the next failed save tells
    notSavedTold_ = true;  // before the alert, whose coin update saves again
    alerts->ShowAlert("Progress cannot be saved: " + why, 0);
}

int Preferences::levelWithin(int count) {
    if (count < 1 || (_level >= 1 && _level <= count)) return _level;
    const int held = _level < 1 ? 1 : count;
    logLine("settings: level " + std::to_string(_level) + " is not one of the levels 1 to " + std::to_string(count) +
            "; level " + std::to_string(held) + " is played");
    setLevel(held);
    return held;
}

int Preferences::vehicleWithin(int count) {
    // Vehicle 0 is free; the others are owned once bought (the vehicle shop's "PlayerLocked" keys).
    const bool owned = _currentPlayer == 0 ||
                       settings().getInt("PlayerLocked" + std::to_string(_currentPlayer), 0) == 1;
    if (_currentPlayer >= 0 && _currentPlayer < count && owned) return _currentPlayer;
    logLine("settings: vehicle " + std::to_string(_currentPlayer) + " is not an owned vehicle of the " +
            std::to_string(count) + "; vehicle 0 is used");
    setCurrentPlayer(0);
    return 0;
}

void Preferences::setLevel(int v) {
    _level = v;
    Save();
}

void Preferences::setLevelUnlock(int v) {
    _levelUnlock = v;
    Save();
}

void Preferences::setCurrentPlayer(int v) {
    _currentPlayer = v;
    Save();
}

void Preferences::setCash(int v) {
    _coins = v;
    Save();
}

void Preferences::Reset() {
    SettingsStore& s = settings();
    s.deleteAll();
    s.flush();
    // With the keys gone, Load falls back to level 1, unlocked level 1, player 0 and 0 coins.
    // Without it the old values would stay in memory, and the next setter would write them all
    // back.
    Load();
}

void Preferences::describe(TypeBuilder<Preferences>& t) {
    t.property<int>("Level", &Preferences::Level, &Preferences::setLevel);
    t.property<int>("LevelUnlock", &Preferences::LevelUnlock, &Preferences::setLevelUnlock);
    t.property<int>("CurrentPlayer", &Preferences::CurrentPlayer, &Preferences::setCurrentPlayer);
    t.property<int>("Cash", &Preferences::Cash, &Preferences::setCash);
    t.op("Reset", &Preferences::Reset);
    // A new launch creates and loads the profile anew from its store.
    t.onNewRun([] { _instance.reset(); });
}

}  // namespace bh
