// The player's saved progress: level to play, open levels, chosen vehicle and coins.
#pragma once

#include <memory>
#include <string>

#include "platform/engine.h"

namespace bh {

/// The one profile of the run, created and loaded from the settings store on first use. Every set
/// saves all four values and flushes the store before it returns.
class Preferences {
public:
    static Preferences& Instance();

    int Level() const { return _level; }
    void setLevel(int v);
    int LevelUnlock() const { return _levelUnlock; }
    void setLevelUnlock(int v);
    int CurrentPlayer() const { return _currentPlayer; }
    void setCurrentPlayer(int v);
    int Cash() const { return _coins; }
    void setCash(int v);

    /// Erases the whole settings store (other keys too), flushes it and reloads the defaults.
    void Reset();

    /// `Level` held to the levels 1 to `count` where a level list is read: a stored value outside
    /// them is replaced by the nearest level (and saved), with one log line.
    int levelWithin(int count);
    /// `CurrentPlayer` held to the vehicles 0 to `count` - 1 that the player owns (vehicle 0 and
    /// those bought): any other stored value is replaced by 0 (and saved), with one log line.
    int vehicleWithin(int count);

    static void describe(TypeBuilder<Preferences>& t);

private:
    Preferences() = default;
    void Load();
    void Save();
    /// Tells the player once (per run of failed saves) that progress cannot be saved, and why.
    void tellNotSaved(const std::string& why);

    int _level = 1;
    int _levelUnlock = 1;
    int _currentPlayer = 0;
    int _coins = 0;
    bool notSavedTold_ = false;
    static std::unique_ptr<Preferences> _instance;
};

}  // namespace bh
