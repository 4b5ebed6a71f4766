/*
 * Holds the player's progress in memory and copies each change to the settings store. The first
 * access creates the profile and loads it; after that the getters read memory only, while a setter
 * changes one field and has Save write them all.
 */
#include "app/preferences.h"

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

void Preferences::Load() {
    SettingsStore& s = settings();
    _level = s.getInt("level", 1);
    _levelUnlock = s.getInt("levelUnlock", 1);
    _currentPlayer = s.getInt("currentPlayer", 0);
    _coins = s.getInt("coins", 0);
}

void Preferences::Save() {
    SettingsStore& s = settings();
    s.setInt("level", _level);
    s.setInt("levelUnlock", _levelUnlock);
    s.setInt("currentPlayer", _currentPlayer);
    s.setInt("coins", _coins);
    s.flush();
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
