// Component calls: creation, enable, start, the per-frame calls, disable and destroy, and errors
// raised inside them.
#include "engine_test_support.h"

namespace bhtest {
namespace {

using Calls = std::vector<std::string>;

// Runs components through their life in a real engine and compares the calls they receive with an
// exact expected list. A test writes a scene as JSON, calls boot() to load it, then steps time
// with frames(n). Each TestProbe adds "label.call" to the shared journal, which callsOf() filters
// by label; passing false leaves the physics steps out of the result. Tests clear the journal
// after boot() or a warm-up frame when the earlier calls don't matter.
class EngineLifecycleTest : public EngineTest {};

// Two ways of being off are told apart. A disabled component on an active object still gets
// onCreate, while a component on an inactive object gets no call at all.
TEST_F(EngineLifecycleTest, SceneLoadCreatesEverythingBeforeAnyStartAndDisabledComponentsOnlyGetCreated) {
    scene("Main", R"([
      {"name": "A", "components": [{"type": "TestProbe", "label": "a"},
                                   {"type": "TestProbe", "label": "off", "enabled": false}],
       "children": [{"name": "B", "components": [{"type": "TestProbe", "label": "b"}]}]},
      {"name": "Hidden", "active": false, "components": [{"type": "TestProbe", "label": "hidden"}]}
    ])");
    boot();
    // Creation and enabling go together, component by component, with a parent ahead of its child.
    // Starts are left for the first frame.
    EXPECT_EQ(journal(), (Calls{"a.onCreate", "a.onEnable", "off.onCreate", "b.onCreate", "b.onEnable"}));

    journal().clear();
    frames(1);  // 1/60 s: no physics step yet
    // Each kind of call finishes for every component before the next kind begins, so b has started
    // before a gets its first update.
    EXPECT_EQ(journal(),
              (Calls{"a.onStart", "b.onStart", "a.onUpdate", "b.onUpdate", "a.onAfterUpdate", "b.onAfterUpdate"}));
    EXPECT_TRUE(callsOf("hidden").empty());
    EXPECT_TRUE(callsOf("off").empty());
}

TEST_F(EngineLifecycleTest, OneFrameRunsPhysicsStepsThenUpdateThenAfterUpdate) {
    scene("Main", R"([{"name": "A", "components": [{"type": "TestProbe", "label": "a"}]}])");
    boot();
    // This frame uses up onStart and leaves about 0.0167 s on the clock, too little for a 0.02 s
    // step. The next one brings it to about 0.0333 s, enough for exactly one.
    frames(1);
    journal().clear();
    frames(1);  // 2/60 s in all: the first 0.02 s step falls in this frame
    EXPECT_EQ(callsOf("a"), (Calls{"onPhysicsStep", "onUpdate", "onAfterUpdate"}));
}

TEST_F(EngineLifecycleTest, ActivatingAnObjectCreatesOnceAndStartsOnceAcrossToggles) {
    scene("Main", R"([{"name": "P", "active": false,
                       "children": [{"name": "C", "components": [{"type": "TestProbe", "label": "c"}]}]}])");
    boot();
    bh::SceneObject& p = object("/P");
    frames(2);
    // C is active itself, but its inactive parent holds back even onCreate.
    EXPECT_TRUE(callsOf("c").empty());

    // The calls run inside setActive(), so they can be checked with no frame in between. onStart
    // still waits for the next frame.
    p.setActive(true);
    EXPECT_EQ(callsOf("c"), (Calls{"onCreate", "onEnable"}));
    frames(1);
    p.setActive(false);
    frames(2);  // no update while inactive
    p.setActive(true);
    frames(1);
    // The second activation brings onEnable and updates again, but no second onCreate or onStart.
    EXPECT_EQ(callsOf("c", false), (Calls{"onCreate", "onEnable", "onStart", "onUpdate", "onAfterUpdate", "onDisable",
                                          "onEnable", "onUpdate", "onAfterUpdate"}));
}

TEST_F(EngineLifecycleTest, EnablingLaterStartsOnceAndDisablingStopsTheFrameCalls) {
    scene("Main", R"([{"name": "A", "components": [{"type": "TestProbe", "label": "a", "enabled": false}]}])");
    boot();
    auto& a = comp<Probe>("/A");
    frames(2);
    EXPECT_EQ(callsOf("a"), (Calls{"onCreate"}));

    a.setEnabled(true);
    frames(1);
    a.setEnabled(false);
    frames(3);
    a.setEnabled(true);
    EXPECT_EQ(callsOf("a", false),
              (Calls{"onCreate", "onEnable", "onStart", "onUpdate", "onAfterUpdate", "onDisable", "onEnable"}));
    // Six frames ran in all (2 + 1 + 3), and the component was enabled in just one of them. No
    // frame follows the last setEnabled(true), so the list above ends at onEnable.
    EXPECT_EQ(a.updates, 1);
}

TEST_F(EngineLifecycleTest, ComponentAddedDuringAFrameIsCreatedAtOnceAndStartsInTheNextFrame) {
    scene("Main", R"([{"name": "A", "components": [{"type": "TestProbe", "label": "a"}]}])");
    boot();
    auto& a = comp<Probe>("/A");
    a.hooks["onUpdate"] = [](Probe& self) {
        // The hook runs on every update of a. Without this check each frame would add another
        // probe.
        if (self.object().componentCount() > 1) return;
        auto* added = self.object().addComponent<Probe>();
        added->label = "added";  // set after onCreate ran: it records under the default label
    };
    frames(1);
    // addComponent() has run both calls by the time it returns, so they were recorded before the
    // label changed. That is why they appear under "probe" and all later ones under "added".
    EXPECT_EQ(callsOf("probe"), (Calls{"onCreate", "onEnable"}));
    EXPECT_TRUE(callsOf("added").empty()) << "a component added mid-frame must not be updated in that frame";
    frames(1);
    EXPECT_EQ(callsOf("added", false), (Calls{"onStart", "onUpdate", "onAfterUpdate"}));
}

TEST_F(EngineLifecycleTest, DestroyingAnObjectDisablesThenDestroysOnlyWhatWasCreated) {
    scene("Main", R"([{"name": "A", "components": [{"type": "TestProbe", "label": "a"}],
                       "children": [{"name": "Off", "active": false,
                                     "components": [{"type": "TestProbe", "label": "never"}]},
                                    {"name": "D", "components": [{"type": "TestProbe", "label": "d",
                                                                  "enabled": false}]}]}])");
    boot();
    frames(1);
    journal().clear();
    eng().destroyNow(object("/A"));
    // All disabling comes before any destroying. d was disabled but had been created, so it gets
    // onDestroy without onDisable. The probe under the inactive object was not created and gets
    // neither.
    EXPECT_EQ(journal(), (Calls{"a.onDisable", "a.onDestroy", "d.onDestroy"}));
    EXPECT_EQ(eng().rootNamed("A"), nullptr);
}

// Each block destroys an object from inside one of its own calls, then checks the exact journal,
// so a call that is repeated or lost makes it fail. The blocks share one scene, and each uses up a
// different root.
TEST_F(EngineLifecycleTest, CallsThatDestroyTheirOwnObjectAtOnceAreSafeAndDeliveredOnce) {
    prefab("SelfDestruct", R"({"name": "SelfDestruct", "components": [{"type": "TestProbe", "label": "s"}]})");
    scene("Main", R"([
      {"name": "Off", "components": [{"type": "TestProbe", "label": "off"}, {"type": "TestProbe", "label": "off2"}]},
      {"name": "Root", "components": [{"type": "TestProbe", "label": "root"}],
       "children": [{"name": "Leaf", "components": [{"type": "TestProbe", "label": "leaf"}]}]},
      {"name": "Parent", "components": [{"type": "TestProbe", "label": "parent"}],
       "children": [{"name": "Kid", "components": [{"type": "TestProbe", "label": "kid"}]}]},
      {"name": "Solo", "components": [{"type": "TestProbe", "label": "solo"}, {"type": "TestProbe", "label": "solo2"}]}
    ])");
    boot();
    frames(1);
    // The root is looked up from the probe that is being called, so the same hook fits a root, a
    // child or a copy.
    auto destroyOwnRoot = [this](Probe& p) { eng().destroyNow(p.object().root()); };
    {
        SCOPED_TRACE("disable call destroys its object");
        comp<Probe>("/Off").hooks["onDisable"] = destroyOwnRoot;
        journal().clear();
        object("/Off").setActive(false);
        // off2 still gets its onDisable after off has asked for destruction, and both are disabled
        // before either is destroyed.
        EXPECT_EQ(journal(), (Calls{"off.onDisable", "off2.onDisable", "off.onDestroy", "off2.onDestroy"}));
    }
    {
        SCOPED_TRACE("destroy call of a child destroys the root being destroyed");
        comp<Probe>("/Root/Leaf").hooks["onDestroy"] = destroyOwnRoot;
        journal().clear();
        eng().destroyNow(object("/Root"));
        // Root is already on its way out when leaf asks for it again. The nested request adds no
        // second round of calls.
        EXPECT_EQ(journal(), (Calls{"root.onDisable", "leaf.onDisable", "root.onDestroy", "leaf.onDestroy"}));
    }
    {
        SCOPED_TRACE("destroy call of a child destroys its parent");
        comp<Probe>("/Parent/Kid").hooks["onDestroy"] = destroyOwnRoot;
        journal().clear();
        eng().destroyNow(object("/Parent/Kid"));
        // Kid's destruction is under way when its hook takes down Parent. Kid's calls are not
        // repeated as part of Parent's hierarchy.
        EXPECT_EQ(journal(), (Calls{"kid.onDisable", "kid.onDestroy", "parent.onDisable", "parent.onDestroy"}));
    }
    {
        SCOPED_TRACE("a component destroyed at the end of the frame destroys its object");
        comp<Probe>("/Solo").hooks["onDisable"] = destroyOwnRoot;
        // This removes one component, and not until the end of the frame, so both probes still get
        // their updates. The hook then widens the removal to the whole object, which takes solo2
        // along.
        eng().destroy(comp<Probe>("/Solo"));
        journal().clear();
        frames(1);
        EXPECT_EQ(callsOf("solo", false), (Calls{"onUpdate", "onAfterUpdate", "onDisable", "onDestroy"}));
        EXPECT_EQ(callsOf("solo2", false), (Calls{"onUpdate", "onAfterUpdate", "onDisable", "onDestroy"}));
    }
    {
        SCOPED_TRACE("creation call of a copy destroys the copy");
        // Hooks set on the template's probe are carried into its copies, so this one fires during
        // copy(), with the copy as its root.
        eng().content().prefab("SelfDestruct").getComponent<Probe>()->hooks["onCreate"] = destroyOwnRoot;
        journal().clear();
        eng().copy(eng().content().prefab("SelfDestruct"));
        // The copy is gone before it was enabled, so there is neither onEnable nor onDisable. The
        // reference returned by copy() is left unused for the same reason.
        EXPECT_EQ(journal(), (Calls{"s.onCreate", "s.onDestroy"}));
    }
    EXPECT_TRUE(eng().roots().empty());
}

TEST_F(EngineLifecycleTest, ShuttingDownDisablesAndDestroysEveryObjectIncludingKeptOnes) {
    scene("Main", R"([{"name": "A", "components": [{"type": "TestProbe", "label": "a"}]},
                      {"name": "K", "components": [{"type": "TestProbe", "label": "k"}]}])");
    boot();
    eng().keepAcrossLoads(object("/K"));
    frames(1);
    journal().clear();
    eng().shutdown();
    // Being kept protects an object from scene loads, not from shutdown, so a and k get the same
    // two calls.
    EXPECT_EQ(callsOf("a"), (Calls{"onDisable", "onDestroy"}));
    EXPECT_EQ(callsOf("k"), (Calls{"onDisable", "onDestroy"}));
    EXPECT_TRUE(eng().roots().empty());
}

TEST_F(EngineLifecycleTest, ErrorInAComponentCallIsLoggedAndTheGameGoesOn) {
    scene("Main", R"([{"name": "Gone"},
                      {"name": "A", "components": [{"type": "TestLinker", "target": "/Gone"},
                                                   {"type": "TestProbe", "label": "a"}]},
                      {"name": "B", "components": [{"type": "TestProbe", "label": "b"}]}])");
    boot();
    auto& link = comp<Linker>("/A");
    auto& a = comp<Probe>("/A");
    a.hooks["onStart"] = [](Probe&) { throw std::runtime_error("start failed"); };
    // The hook goes through a reference whose object is destroyed just below. That access throws,
    // and the engine has to catch it on every update.
    a.hooks["onUpdate"] = [&link](Probe&) { link.target->setName("never"); };
    eng().destroyNow(object("/Gone"));
    // Destroying the object empties references to it at once, both for the bool test and for
    // get().
    EXPECT_FALSE(link.target);
    EXPECT_EQ(link.target.get(), nullptr);

    frames(2);
    // The count includes updates whose hook threw, and the first of them came in the same frame as
    // the failed start.
    EXPECT_EQ(a.updates, 2) << "a failed start must not stop the updates";
    EXPECT_EQ(comp<Probe>("/B").updates, 2);
    EXPECT_EQ(logLineWith("Error in TestProbe.onStart on /A"), "Error in TestProbe.onStart on /A: start failed");
    EXPECT_EQ(logLineWith("Error in TestProbe.onUpdate"),
              "Error in TestProbe.onUpdate on /A: reference to a destroyed object");
    EXPECT_THROW(*link.target, bh::MissingReference);

    // The same fault every frame is logged once, then at every tenfold, not a line per frame.
    frames(98);
    // With the two frames above, the fault has now happened 100 times. It is logged at the 1st,
    // 10th and 100th, which gives three lines; rfind(..., 0) == 0 tests for a line that begins
    // with the text.
    size_t lines = 0;
    for (auto& l : eng().log().lines()) lines += l.rfind("Error in TestProbe.onUpdate on /A", 0) == 0;
    EXPECT_EQ(lines, 3u);
    EXPECT_NE(logLineWith("reference to a destroyed object (100 times)"), "");
}

TEST_F(EngineLifecycleTest, SendOperationRunsOnEveryComponentThatHasIt) {
    scene("Main", R"([{"name": "A", "components": [{"type": "TestProbe", "label": "one"},
                                                   {"type": "TestLinker"},
                                                   {"type": "TestProbe", "label": "two"}]}])");
    boot();
    auto& one = comp<Probe>("/A");
    one.hooks["Ping"] = [](Probe&) { throw bh::MissingReference("reference not set"); };
    journal().clear();
    eng().sendOperation(object("/A"), "Ping");
    eng().sendOperation(object("/A"), "NoSuchOperation");
    // one records Ping before its hook throws, and two is still reached. The linker between them
    // and the unknown operation add nothing to the journal.
    EXPECT_EQ(journal(), (Calls{"one.Ping", "two.Ping"}));
    EXPECT_NE(logLineWith("Error in TestProbe.Ping on /A: reference not set"), "");

    // One component at a time, with an argument; an unknown name is logged.
    auto& link = comp<Linker>("/A");
    // The result tells whether the component has the operation: true here, with 4 passed through,
    // and false for the unknown name below.
    EXPECT_TRUE(eng().runOperation(link, "SetCount", bh::OpArg::integer(4)));
    EXPECT_EQ(link.received, 4);
    EXPECT_FALSE(eng().runOperation(link, "Missing"));
    EXPECT_NE(logLineWith("No operation Missing on TestLinker of /A"), "");
}

}  // namespace
}  // namespace bhtest
