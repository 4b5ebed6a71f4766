// The game's own screens as a player sees them: started as a launch starts (the splash first, so
// the kept coin display and alert panel exist), drawn with the 3D and UI renderers, checked by
// region means and coverage.
#include <memory>

#include "app/scene_fader.h"
#include "gl_fixture.h"
#include "menus/rewarded_manager.h"
#include "platform/ads_sdk.h"

namespace {

class GameScreens : public bhtest::GameGlTest {
protected:
    void open(const std::string& name) {
        engine->loadSceneNow(name);
        frames(3);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame();
    }

    std::vector<uint8_t> draw() {
        glViewport(0, 0, kWidth, kHeight);
        scene->draw(*engine, kWidth, kHeight);
        // The UI is drawn second so that it lies over the 3D scene. Nothing swaps buffers before
        // pixels() reads the back buffer.
        ui->draw(*engine, kWidth, kHeight);
        return pixels();
    }

};

// Low blue is what tells yellow from white: (255, 200, 0) passes, (255, 255, 255) does not.
bool yellow(int r, int g, int b) { return r > 170 && g > 110 && b < 90; }
bool dark(int r, int g, int b) { return r + g + b < 150; }

TEST_F(GameScreens, SplashShowsItsBackgroundAndName) {
    const auto px = draw();
    EXPECT_GT(coverage(px, 0, 0, kWidth, kHeight, yellow), 0.7) << "the yellow background fills the screen";
    EXPECT_GT(coverage(px, 340, 280, 940, 440, dark), 0.05) << "the name in dark letters in the middle";
    // A corner without lettering must stay almost free of dark pixels: fewer than 360 of its 300 x
    // 120.
    EXPECT_LT(coverage(px, 0, 600, 300, kHeight, dark), 0.01);
}

TEST_F(GameScreens, MainMenuWithTheAlertPanelOpen) {
    open("MainMenu");
    const auto closed = draw();
    // The baseline for the same rectangle: the menu's own yellow stays under half, so the 0.6
    // below can't be met without the panel.
    EXPECT_LT(coverage(closed, 300, 220, 980, 500, yellow), 0.5) << "no panel before a message";

    frames(2);  // the ad service loads its first video
    bh::RewardedManager::Instance()->ShowRewarded(0);
    ASSERT_TRUE(bh::AdsSdk::get().finishOnScreen());
    frames(1);
    const auto open = draw();
    EXPECT_GT(coverage(open, 300, 220, 980, 500, yellow), 0.6) << "the panel's yellow frame";
    EXPECT_GT(coverage(open, 340, 290, 940, 350, dark), 0.04) << "its message";
    // Red over green over blue rules out greys and white, whose channels are equal.
    EXPECT_GT(coverage(open, 1036, 24, 1256, 88, [](int r, int g, int b) { return r > g && g > b && r > 80; }), 0.02)
        << "the coin count in the top right corner";
}

TEST_F(GameScreens, TestYardShowsSkyGroundAndTheTractor) {
    open("TestYard");
    const auto px = draw();
    EXPECT_GT(coverage(px, 0, 0, 1000, 100, [](int r, int, int b) { return b > r + 40; }), 0.9) << "sky above";
    EXPECT_GT(coverage(px, 0, 560, 400, kHeight, [](int r, int g, int b) { return g > r && g > b; }), 0.6)
        << "grass in the front left";
    // Yellow paint, lit or in its own shade.
    EXPECT_GT(coverage(px, 440, 200, 860, 480, [](int r, int g, int b) { return r > 110 && g > 70 && b < 60 && r > g; }), 0.05)
        << "the yellow tractor in the middle";
}

TEST_F(GameScreens, TheFadeCoversTheFrameAtFullOpacity) {
    open("MainMenu");
    bh::SimpleSceneFader::ChangeSceneWithFade("ModeSelection");
    // Somewhere on the way the overlay is opaque: the whole frame is black.
    double darkest = 0;
    // The fade peaks on a frame the test doesn't know in advance, so it draws after every frame
    // and keeps the highest black share.
    for (int i = 0; i < 60; ++i) {
        frames(1);
        const auto px = draw();
        darkest = std::max(darkest, coverage(px, 0, 0, kWidth, kHeight, [](int r, int g, int b) { return r + g + b < 12; }));
    }
    EXPECT_GT(darkest, 0.99);
    // The scene change must also have happened within those 60 frames.
    EXPECT_EQ(engine->activeSceneName(), "ModeSelection");
}

}  // namespace
