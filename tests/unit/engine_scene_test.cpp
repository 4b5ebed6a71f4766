// Scenes: loads, kept objects, destroy at the end of the frame, copies of templates, finding
// objects, and seeded random numbers.
#include <climits>

#include "engine_test_support.h"

namespace bhtest {
namespace {

using Calls = std::vector<std::string>;

// Checks how the set of live objects changes through loads, destruction and copying, and how
// objects are looked up in it. Tests write their scenes first, and boot() comes up in "First"
// where there are several. Loads and destroys asked for with loadScene() and destroy() wait for
// the end of a frame, so a frames(1) must follow before their effect can be checked.
// loadSceneNow() doesn't wait.
class EngineSceneTest : public EngineTest {};

TEST_F(EngineSceneTest, LoadRequestedInAFrameReplacesTheSceneAtTheEndOfThatFrame) {
    scene("First", R"([{"name": "Old", "components": [{"type": "TestProbe", "label": "old"}]}])");
    scene("Second", R"([{"name": "New", "components": [{"type": "TestProbe", "label": "new"}]}])");
    boot();
    frames(1);
    // A true result means the request was accepted, not that the scene has changed. The old probe
    // still gets its onAfterUpdate in this frame.
    comp<Probe>("/Old").hooks["onUpdate"] = [this](Probe&) { EXPECT_TRUE(eng().loadScene("Second")); };
    journal().clear();
    frames(1);
    EXPECT_EQ(callsOf("old", false), (Calls{"onUpdate", "onAfterUpdate", "onDisable", "onDestroy"}));
    // The new scene is created in the frame that removes the old one, but its onStart waits for
    // the next frame.
    EXPECT_EQ(callsOf("new"), (Calls{"onCreate", "onEnable"}));
    EXPECT_EQ(eng().activeSceneName(), "Second");
    EXPECT_EQ(eng().rootNamed("Old"), nullptr);
    frames(1);
    EXPECT_EQ(callsOf("new", false), (Calls{"onCreate", "onEnable", "onStart", "onUpdate", "onAfterUpdate"}));
}

TEST_F(EngineSceneTest, UnknownOrBrokenSceneIsLoggedAndTheGameStaysWhereItIs) {
    scene("First", R"([{"name": "Old", "components": [{"type": "TestProbe", "label": "old"}]}])");
    scene("Broken", "[{\"name\": \"X\", ");  // cut short
    boot();
    frames(1);

    EXPECT_FALSE(eng().loadScene("Nowhere"));
    EXPECT_EQ(eng().lastFailedLoad(), "Nowhere");
    EXPECT_NE(logLineWith("Scene \"Nowhere\" is not in the build list; staying in \"First\""), "");

    journal().clear();
    EXPECT_TRUE(eng().loadScene("Broken"));  // known by name; its file is read at the end of the frame
    EXPECT_NO_THROW(frames(1));
    EXPECT_EQ(eng().activeSceneName(), "First");
    EXPECT_EQ(eng().lastFailedLoad(), "Broken");
    EXPECT_NE(logLineWith("Scene \"Broken\" could not be loaded: content/scenes/Broken.json"), "");
    // No onDisable or onDestroy shows up, so the old scene wasn't torn down for a file that turned
    // out to be unreadable.
    EXPECT_EQ(callsOf("old", false), (Calls{"onUpdate", "onAfterUpdate"}));

    // Unlike loadScene(), which returns false for an unknown name, the immediate form throws.
    EXPECT_THROW(eng().loadSceneNow("Nowhere"), bh::ContentError);
}

TEST_F(EngineSceneTest, KeptObjectsSurviveLoadsWithTheirWholeHierarchy) {
    scene("First", R"([{"name": "Old", "components": [{"type": "TestProbe", "label": "old"}]},
                       {"name": "Keeper", "children": [{"name": "Inner",
                                                        "components": [{"type": "TestProbe", "label": "kept"}]},
                                                       {"name": "Loose"}]}])");
    scene("Second", R"([{"name": "New"}])");
    boot();
    // A Ref turns false once its target is destroyed, so it can be tested after the loads, where a
    // plain reference could not.
    bh::Ref<Probe> kept = &comp<Probe>("/Keeper/Inner");
    eng().keepAcrossLoads(object("/Keeper/Inner"));  // keeps the root it belongs to
    EXPECT_TRUE(object("/Keeper").persistent());
    object("/Keeper/Loose").setParent(nullptr);  // taken out of the kept hierarchy: still kept
    EXPECT_TRUE(object("/Loose").persistent());
    frames(1);
    journal().clear();

    eng().loadScene("Second");
    frames(1);
    eng().loadSceneNow("Second");  // and again: the kept root is not duplicated or dropped
    frames(1);
    ASSERT_TRUE(kept);
    // Two frames of plain updates and nothing else: a kept component isn't disabled, enabled or
    // created again by either load.
    EXPECT_EQ(callsOf("kept", false), (Calls{"onUpdate", "onAfterUpdate", "onUpdate", "onAfterUpdate"}));
    EXPECT_EQ(callsOf("old", false), (Calls{"onUpdate", "onAfterUpdate", "onDisable", "onDestroy"}));
    std::vector<std::string> names;
    for (auto* r : eng().roots()) names.push_back(r->name());
    // Roots of the active scene are listed first and kept roots after them, although the kept ones
    // are older.
    EXPECT_EQ(names, (Calls{"New", "Keeper", "Loose"}));
    EXPECT_EQ(eng().findByName("Inner"), &kept->object());

    eng().destroy(object("/Keeper"));
    frames(1);
    EXPECT_FALSE(kept);
    EXPECT_EQ(eng().rootNamed("Keeper"), nullptr);
}

// Both scenes hold a Keeper that is kept across loads. The one already alive stays, and the
// newcomer is removed during the load that creates it.
TEST_F(EngineSceneTest, AnObjectRemovedByTheCreationCallsOfALoadNeverStarts) {
    scene("First", R"([{"name": "Keeper", "components": [{"type": "KeepAcrossScenes"},
                                                         {"type": "TestProbe", "label": "first"}]}])");
    scene("Second", R"([{"name": "Keeper", "components": [{"type": "KeepAcrossScenes"},
                                                          {"type": "TestProbe", "label": "second"}]}])");
    boot();
    frames(1);
    ASSERT_TRUE(eng().loadScene("Second"));
    // The first frame ends with the load. The second is the one in which the newcomer would get
    // onStart if it were still there.
    frames(2);
    EXPECT_EQ(callsOf("second", false), (Calls{"onCreate", "onEnable", "onDisable", "onDestroy"}));
    int keepers = 0;
    eng().forEachObject([&](bh::SceneObject& o) {
        keepers += o.name() == "Keeper";
        return true;
    });
    EXPECT_EQ(keepers, 1);
}

TEST_F(EngineSceneTest, DestroyTakesEffectAtTheEndOfTheFrame) {
    scene("Main", R"([{"name": "A", "components": [{"type": "TestProbe", "label": "a"}]},
                      {"name": "B", "components": [{"type": "TestProbe", "label": "b"},
                                                   {"type": "TestLinker"}],
                       "children": [{"name": "C", "components": [{"type": "TestProbe", "label": "c"}]}]}])");
    boot();
    frames(1);
    // Refs are used for what is about to be destroyed, so that the checks after the frame can ask
    // whether each target is gone.
    bh::Ref<bh::SceneObject> b = &object("/B");
    bh::Ref<Probe> c = &comp<Probe>("/B/C");
    bh::Ref<Linker> link = &comp<Linker>("/B");
    auto& a = comp<Probe>("/A");
    bool foundDuringFrame = false;
    // a comes before b in the scene, so b is marked for destruction before its own update, and
    // still gets that update and onAfterUpdate.
    a.hooks["onUpdate"] = [&](Probe&) {
        eng().destroy(*b);
        eng().destroy(*b);  // twice is once
    };
    a.hooks["onAfterUpdate"] = [&](Probe&) { foundDuringFrame = eng().findByName("B") == b.get(); };
    journal().clear();
    frames(1);
    EXPECT_TRUE(foundDuringFrame);
    // One onDisable and one onDestroy, though destroy() was called twice.
    EXPECT_EQ(callsOf("b", false), (Calls{"onUpdate", "onAfterUpdate", "onDisable", "onDestroy"}));
    EXPECT_EQ(callsOf("c", false), (Calls{"onUpdate", "onAfterUpdate", "onDisable", "onDestroy"}));
    EXPECT_FALSE(b);
    EXPECT_FALSE(c);
    EXPECT_FALSE(link);
    EXPECT_EQ(eng().findByName("B"), nullptr);

    // A component alone goes the same way and leaves its object.
    auto* extra = object("/A").addComponent<Probe>();
    // onCreate and onEnable have already been recorded under the default label, so the list for
    // "extra" begins with onStart.
    extra->label = "extra";
    bh::Ref<Probe> extraRef = extra;
    eng().destroy(*extra);
    EXPECT_TRUE(extraRef);
    frames(1);
    EXPECT_FALSE(extraRef);
    // The component was marked before its first frame, yet it lives through that frame in full,
    // onStart included.
    EXPECT_EQ(callsOf("extra", false), (Calls{"onStart", "onUpdate", "onAfterUpdate", "onDisable", "onDestroy"}));
    EXPECT_EQ(object("/A").componentCount(), 1u);
}

TEST_F(EngineSceneTest, CopyOfATemplateGetsItsOwnComponentsAndReferencesIntoTheCopy) {
    // The paths cover the ways to point inside a template: a child, a deeper child, the object
    // itself ("."), its parent ("..") and a path from the root ("/Turret"). One sits in a nested
    // list entry.
    prefab("Turret", R"({"name": "Turret",
      "components": [{"type": "TestLinker", "target": "Barrel", "probe": "Barrel",
                      "list": [".", "Barrel/Tip", "/Turret"], "slots": [{"id": "s", "where": "Barrel/Tip"}]},
                     {"type": "TestProbe", "label": "turret"}],
      "children": [{"name": "Barrel", "components": [{"type": "TestProbe", "label": "barrel"},
                                                     {"type": "TestLinker", "target": ".."}],
                    "children": [{"name": "Tip"}]}]})");
    scene("Main", R"([{"name": "Ground"}])");
    boot();
    bh::SceneObject& tmpl = eng().content().prefab("Turret");
    EXPECT_TRUE(tmpl.isTemplate());
    EXPECT_FALSE(tmpl.activeInTree());
    std::vector<bh::Vec3> seenAtCreate;  // the hook is copied along with the template's probe
    tmpl.getComponent<Probe>()->hooks["onCreate"] = [&](Probe& p) { seenAtCreate.push_back(p.transform().position()); };

    bh::SceneObject& one = eng().copy(tmpl, bh::Vec3(1, 2, 3), bh::quatFromEuler({0, 90, 0}));
    bh::SceneObject& two = eng().copy(tmpl);
    frames(1);
    // The first copy is already in place when onCreate runs. The second was given no position and
    // keeps the template's, which is zero.
    EXPECT_EQ(seenAtCreate, (std::vector<bh::Vec3>{{1, 2, 3}, {0, 0, 0}}));
    // Two of each call for two copies, so the template's own probe, which has the same label,
    // received none.
    EXPECT_EQ(callsOf("turret", false), (Calls{"onCreate", "onEnable", "onCreate", "onEnable", "onStart", "onStart",
                                               "onUpdate", "onUpdate", "onAfterUpdate", "onAfterUpdate"}));

    for (bh::SceneObject* copy : {&one, &two}) {
        SCOPED_TRACE(copy == &one ? "first copy" : "second copy");
        EXPECT_TRUE(copy->live());
        EXPECT_FALSE(copy->isTemplate());
        bh::SceneObject* barrel = copy->findChild("Barrel");
        ASSERT_NE(barrel, nullptr);
        auto* link = copy->getComponent<Linker>();
        EXPECT_NE(link, tmpl.getComponent<Linker>());
        EXPECT_EQ(link->target.get(), barrel);
        EXPECT_EQ(link->probe.get(), barrel->getComponent<Probe>());
        ASSERT_EQ(link->list.size(), 3u);
        EXPECT_EQ(link->list[0].get(), copy);
        EXPECT_EQ(link->list[1].get(), barrel->findChild("Tip"));
        // The path from the root leads to this very copy, even though two copies of Turret are
        // alive at the same time.
        EXPECT_EQ(link->list[2].get(), copy);
        ASSERT_EQ(link->slots.size(), 1u);
        EXPECT_EQ(link->slots[0].where.get(), barrel->findChild("Tip"));
        EXPECT_EQ(barrel->getComponent<Linker>()->target.get(), copy);
    }
    // Making copies leaves the template's references pointing at its own children, and a count
    // changed in a copy doesn't reach it.
    EXPECT_EQ(tmpl.getComponent<Linker>()->target.get(), tmpl.findChild("Barrel"));
    one.getComponent<Linker>()->count = 5;
    EXPECT_EQ(tmpl.getComponent<Linker>()->count, 0);
}

TEST_F(EngineSceneTest, CopyPlacesBeforeCreationAndKeepsReferencesLeavingTheCopy) {
    scene("Main", R"([{"name": "Outside"},
      {"name": "Original", "components": [
          {"type": "TestLinker", "target": "/Outside", "probe": "Child"},
          {"type": "Button", "onClick": [{"target": "Child", "type": "TestLinker", "op": "Poke"}]}],
       "children": [{"name": "Child", "components": [{"type": "TestProbe", "label": "child"},
                                                     {"type": "TestLinker"}]}]}])");
    boot();
    bh::SceneObject& original = object("/Original");
    // The start value is one that the copy can't produce, so the check below also fails if the
    // hook doesn't run.
    bh::Vec3 seenAtCreate{-1, -1, -1};
    // The original's onCreate ran during boot(), so this hook can fire only for the copied child.
    comp<Probe>("/Original/Child").hooks["onCreate"] = [&](Probe& p) { seenAtCreate = p.transform().position(); };

    bh::SceneObject& copy = eng().copy(original, bh::Vec3(4, 0, 0), bh::quatFromEuler({0, 0, 0}));
    // The position was given to the root, and the child already sees it in its own onCreate.
    EXPECT_EQ(seenAtCreate, bh::Vec3(4, 0, 0));
    bh::SceneObject* child = copy.findChild("Child");
    auto* link = copy.getComponent<Linker>();
    // A reference to something outside the copied hierarchy still points to the same object, while
    // the one to Child moves to the copied child.
    EXPECT_EQ(link->target.get(), &object("/Outside"));
    EXPECT_EQ(link->probe.get(), child->getComponent<Probe>());

    ASSERT_TRUE(copy.getComponent<bh::Button>()->click());
    // The target of the button's click entry was moved to the copy too, so the click counts on the
    // copied child and not on the original.
    EXPECT_EQ(child->getComponent<Linker>()->count, 1);
    EXPECT_EQ(comp<Linker>("/Original/Child").count, 0);
}

TEST_F(EngineSceneTest, FindSkipsInactiveObjectsAndLooksInTheActiveSceneFirst) {
    // The inactive branch comes first, so a search that failed to skip it would return its Target.
    // The last root has the same name as the one inside Group, to show which is found first.
    scene("Main", R"([
      {"name": "Hidden", "active": false, "tag": "Enemy",
       "components": [{"type": "TestProbe", "label": "h"}],
       "children": [{"name": "Target", "tag": "Enemy"}]},
      {"name": "Group", "children": [{"name": "Target", "tag": "Enemy", "components": [{"type": "TestLinker"}]},
                                     {"name": "Other", "tag": "Enemy"}]},
      {"name": "Target"}])");
    boot();
    bh::SceneObject* groupTarget = object("/Group").findChild("Target");
    // The search goes down through Group before it reaches the later root with the same name.
    EXPECT_EQ(eng().findByName("Target"), groupTarget);
    EXPECT_EQ(eng().findByName("Hidden"), nullptr);
    EXPECT_EQ(eng().findTagged("Enemy"), groupTarget);
    EXPECT_EQ(eng().findAllTagged("Enemy"), (std::vector<bh::SceneObject*>{groupTarget, &object("/Group/Other")}));
    EXPECT_EQ(eng().findComponent<Linker>(), groupTarget->getComponent<Linker>());
    // The one probe sits on the inactive object, so it is found only when inactive objects are
    // asked for.
    EXPECT_EQ(eng().findComponent<Probe>(), nullptr);
    EXPECT_EQ(eng().findComponent<Probe>(true), object("/Hidden").getComponent<Probe>());
    EXPECT_EQ(eng().findComponent(*bh::Registry::get().find("TestLinker")), groupTarget->getComponent<Linker>());

    // Kept roots come after the active scene's.
    eng().keepAcrossLoads(object("/Group"));
    // Keeping Group moves it behind the active scene's roots, so the same search now gives the
    // root Target. Once that is inactive, the search falls through to the kept one.
    EXPECT_EQ(eng().findByName("Target"), &object("/Target"));
    object("/Target").setActive(false);
    EXPECT_EQ(eng().findByName("Target"), groupTarget);
}

TEST(EngineRandom, SameSeedGivesTheSameSequenceWithinTheAskedRanges) {
    bh::Random a(42), b(42), other(43);
    bool differs = false;
    std::vector<int> seen(3, 0);
    for (int i = 0; i < 200; ++i) {
        const int x = a.range(0, 3);
        EXPECT_EQ(x, b.range(0, 3));
        ASSERT_GE(x, 0);
        ASSERT_LT(x, 3);
        ++seen[static_cast<size_t>(x)];
        // The integer range leaves out its upper end, whereas the check on the float range allows
        // both ends.
        const float f = a.range(-2.0f, 5.0f);
        EXPECT_EQ(f, b.range(-2.0f, 5.0f));
        ASSERT_GE(f, -2.0f);
        ASSERT_LE(f, 5.0f);
        differs |= other.range(0, 1000000) != a.range(0, 1000000);
        // a has just drawn one more number for the comparison with other. b draws one as well to
        // stay in step; otherwise the next round would compare different places in the sequence.
        b.range(0, 1000000);
    }
    EXPECT_TRUE(differs);
    // 200 draws over three values give about 67 each, so 30 is a loose bound that still catches a
    // badly uneven spread.
    for (int n : seen) EXPECT_GT(n, 30);

    EXPECT_EQ(a.range(5, 5), 5);
    // When the upper end is not above the lower one, the result is the first argument.
    EXPECT_EQ(a.range(5, 1), 5);
    // The span between these limits is 4294967295, more than an int can hold, so computing it as a
    // plain int would overflow.
    const int wide = a.range(INT_MIN, INT_MAX);
    EXPECT_LT(wide, INT_MAX);

    // Seeding again drops all the state left by the draws above, so a matches a generator that has
    // just been made.
    a.seed(9);
    bh::Random fresh(9);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.value(), fresh.value());
}

}  // namespace
}  // namespace bhtest
