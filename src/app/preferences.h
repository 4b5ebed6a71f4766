// The player's saved progress: level to play, open levels, chosen vehicle and coins.
#pragma once

#include <memory>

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

    static void describe(TypeBuilder<Preferences>& t);

private:
    Preferences() = default;
    void Load();
    void Save();

    int _level = 1;
    int _levelUnlock = 1;
    int _currentPlayer = 0;
    int _coins = 0;
    static std::unique_ptr<Preferences> _instance;
};

}  // namespace bh
