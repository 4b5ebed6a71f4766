// The shine sweep and the one-shot effect, on objects made in a running game.
#include <cmath>

#include "app_fixture.h"
#include "menus/ui_effects.h"

namespace bh {
namespace {

using test::GameRun;
using test::TempDir;

struct Shine {
    UIAnimation* anim = nullptr;
    std::shared_ptr<Material> material = std::make_shared<Material>();
    SceneObject* overlay = nullptr;
    Button* button = nullptr;
};

// A shine on a button (or on none); the sweep starts with the next frame.
Shine makeShine(bool withButton) {
    Shine s;
    SceneObject& holder = engine().createObject("ShineHolder");
    s.overlay = &engine().createObject("Overlay", &holder);
    if (withButton) s.button = holder.addComponent<Button>();
    s.anim = holder.addComponent<UIAnimation>();
    s.anim->material = s.material;
    s.anim->EffectImage = s.overlay;
    if (s.button) s.anim->button = s.button;
    return s;
}

// The offsets the material takes over `frames` frames, each time it changes.
std::vector<float> offsets(GameRun& run, const Material& m, int frames) {
    std::vector<float> seen;
    float last = m.mainTextureOffset.x;
    for (int i = 0; i < frames; ++i) {
        run.frames(1);
        const float x = m.mainTextureOffset.x;
        if (x != last) seen.push_back(x);
        last = x;
    }
    return seen;
}

class MenuEffects : public ::testing::Test {
protected:
    void SetUp() override {
        run = std::make_unique<GameRun>(dir.path);
        run->start("Scene 1");
    }
    TempDir dir;
    std::unique_ptr<GameRun> run;
};

TEST_F(MenuEffects, ASweepStepsFromPointSixDownPastMinusPointSevenThenRests) {
    Shine s = makeShine(false);
    // 14 steps of 0.05 s (42 frames at 60 per second), with a margin.
    const std::vector<float> sweep = offsets(*run, *s.material, 50);
    ASSERT_EQ(sweep.size(), 14u);
    for (size_t i = 0; i < sweep.size(); ++i) EXPECT_NEAR(sweep[i], 0.6f - 0.1f * static_cast<float>(i), 1e-5f) << i;
    EXPECT_LT(sweep.back(), -0.7f) << "the last step ends the sweep just below its end value";
    EXPECT_EQ(s.material->mainTextureOffset.y, 0.0f);
    // It rests for the 3 s pause and one step more, then the next sweep begins at 0.6 again.
    EXPECT_TRUE(offsets(*run, *s.material, 170).empty());
    const std::vector<float> next = offsets(*run, *s.material, 30);
    ASSERT_FALSE(next.empty());
    EXPECT_NEAR(next[0], 0.6f, 1e-5f);
    EXPECT_TRUE(s.overlay->activeFlag()) << "without a button the overlay is left alone";
}

TEST_F(MenuEffects, WithoutAPauseTheSweepsFollowEachOther) {
    Shine s = makeShine(false);
    s.anim->DelayTime = 0;
    const std::vector<float> two = offsets(*run, *s.material, 95);
    ASSERT_GE(two.size(), 28u);
    EXPECT_LT(two[13], -0.7f);
    EXPECT_NEAR(two[14], 0.6f, 1e-5f);
    EXPECT_LT(two[27], -0.7f);
}

TEST_F(MenuEffects, AButtonThatCannotBeUsedHidesTheShineUntilTheNextSweep) {
    Shine s = makeShine(true);
    s.button->interactable = false;
    s.anim->DelayTime = 0.5f;
    s.material->mainTextureOffset = {0.25f, 0};
    EXPECT_TRUE(offsets(*run, *s.material, 45).empty()) << "the offset stays for the whole sweep";
    EXPECT_FALSE(s.overlay->activeFlag());
    EXPECT_FALSE(s.anim->ButtonDisableCheck);
    // Usable again in the middle of the pause: the next sweep shows and moves the shine.
    s.button->interactable = true;
    EXPECT_FALSE(s.overlay->activeFlag()) << "looked at once per sweep, at its start";
    const std::vector<float> later = offsets(*run, *s.material, 40);
    EXPECT_TRUE(s.overlay->activeFlag());
    ASSERT_FALSE(later.empty());
    EXPECT_NEAR(later[0], 0.6f, 1e-5f);
}

TEST_F(MenuEffects, EachActivationMakesOneCopyAfterASecondAndHidesThreeSecondsLater) {
    SceneObject& tmpl = engine().createObject("Spark");
    tmpl.transform().setPosition({5, 1, 0});
    SceneObject& holder = engine().createObject("CashFx");
    holder.setActive(false);
    auto* fx = holder.addComponent<CashActivate>();
    fx->CashPrefab = &tmpl;
    auto copies = [] {
        int n = 0;
        engine().forEachObject([&](SceneObject& o) {
            if (o.name() == "Spark" && o.transform().position() == Vec3(0, 0, 0)) ++n;
            return true;
        });
        return n;
    };
    for (int shown = 1; shown <= 3; ++shown) {
        SCOPED_TRACE(shown);
        holder.setActive(true);
        run->seconds(0.9);
        EXPECT_EQ(copies(), shown - 1);
        run->seconds(0.2);
        EXPECT_EQ(copies(), shown);
        run->seconds(1.8);
        EXPECT_TRUE(holder.activeFlag());
        run->seconds(0.2);
        EXPECT_FALSE(holder.activeFlag());
        run->seconds(1);
        EXPECT_EQ(copies(), shown) << "a hidden object makes no copy";
    }
}

}  // namespace
}  // namespace bh
