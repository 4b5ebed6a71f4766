// The splash and loading screens, and the two test scenes that switch to each other.
#pragma once

#include "platform/engine.h"

namespace bh {

/// The first screen: opens the main menu 8.5 s (game time) after it starts.
class SplashScene : public Component {
public:
    void onStart() override;

private:
    Routine openMenu();
};

/// The loading screen: sets the time scale to 1, hides the rectangle banner after 9 s and opens
/// the level scene 0.5 s later.
class LoadingScene : public Component {
public:
    void onStart() override;

private:
    Routine openLevel();
};

class MainCamScene1 : public Component {
public:
    void OpenScene2Button();
    static void describe(TypeBuilder<MainCamScene1>& t);
};

class MainCamScene2 : public Component {
public:
    void OpenScene1Button();
    static void describe(TypeBuilder<MainCamScene2>& t);
};

}  // namespace bh
