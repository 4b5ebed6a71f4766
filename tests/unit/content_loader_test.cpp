// The content loader: every kind of error names the file, the object path and the field; prefab
// instances with overrides; button bindings checked against the registry.
#include "engine_test_support.h"

namespace bhtest {
namespace {

// One piece of bad content for the parameterized test below. `child` is pasted into a scene as
// text, and every string in `mentions` has to appear somewhere in the resulting error message.
struct ErrorCase {
    const char* what;
    std::string child;  // JSON of the object under /Root
    // Matched as plain substrings in no particular order, so an entry can be an object path, a
    // field path or a few words of the explanation.
    std::vector<std::string> mentions;
    // GoogleTest finds this by argument-dependent lookup when it prints a parameter. A failing
    // case then shows its short description instead of a dump of the struct's bytes.
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.what; }
};

// Shared setup for the loader tests: two prefabs on disk, a wrapper that puts a JSON object under
// /Root, and a helper that turns a failed scene build into its message.
class ContentLoaderTest : public EngineTest {
protected:
    // The base set-up comes first because it prepares the content folder that prefab() writes
    // into. Both prefabs then exist before a test starts the engine.
    void SetUp() override {
        EngineTest::SetUp();
        // Crate's root has a TestProbe and a TestLinker but no Image; only its Lid has one. Its
        // `target` is the relative path "Lid", so each instance can resolve it to its own child.
        // The override tests depend on these exact labels, counts and components.
        prefab("Crate", R"({"name": "Crate", "tag": "Box",
          "components": [{"type": "TestProbe", "label": "crate"}, {"type": "TestLinker", "target": "Lid"}],
          "children": [{"name": "Lid", "components": [{"type": "TestLinker", "count": 1},
                                                      {"type": "Image", "color": [1, 1, 1, 1]}]}]})");
        // A prefab that instantiates itself. It does no harm while nothing builds it, but a check
        // of the whole content reports it, so it adds one error to any such count.
        prefab("Loop", R"({"name": "Loop", "children": [{"prefab": "Loop"}]})");
    }

    static std::string underRoot(const std::string& child) {
        return R"([{"name": "Root", "components": [{"type": "TestProbe"}, {"type": "TestLinker"}], "children": [)" +
               child + "]}]";
    }

    /// The message of the error that building scene `name` raises; "" when it builds.
    std::string errorOf(const std::string& name) {
        // Started on the first call only, so a test can write its first scene beforehand and still
        // ask for the errors of several scenes in turn.
        if (!started_) {
            start();
            started_ = true;
        }
        // Builds the scene directly instead of asking for a load, so the exception arrives here
        // rather than being handled by the engine's frame.
        try {
            eng().content().buildScene(name);
        } catch (const bh::ContentError& e) {
            // The handler order matters: the loader's own error type is caught first and gives its
            // message unchanged, while the general handler below marks everything else.
            return e.message();
        } catch (const std::exception& e) {
            // The prefix lets a test tell a proper content error from, say, a standard library
            // exception that slipped through the loader. Without it both would look like ordinary
            // messages.
            return std::string("not a content error: ") + e.what();
        }
        return "";
    }

private:
    // Set only by errorOf(). A test that calls start() or boot() itself leaves it false, so a
    // later errorOf() in that test would start the engine a second time.
    bool started_ = false;
};

// Joins the fixture with the parameter interface, so that each ErrorCase runs as a test of its own
// with a fresh SetUp.
class ContentErrorTest : public ContentLoaderTest, public ::testing::WithParamInterface<ErrorCase> {};

// Writes the case's object into scene "Bad", builds it and checks the message in three steps: the
// scene was refused, the refusal came as a content error, and the text names the scene file and
// everything in `mentions`.
TEST_P(ContentErrorTest, NamesTheFileTheObjectAndTheField) {
    const ErrorCase& c = GetParam();
    scene("Bad", underRoot(c.child));
    const std::string message = errorOf("Bad");
    // Stops here on an empty message, since an accepted scene would only make each check below
    // fail as well and hide the real cause.
    ASSERT_NE(message, "") << "the scene was accepted";
    EXPECT_EQ(message.find("not a content error"), std::string::npos) << message;
    EXPECT_NE(message.find("content/scenes/Bad.json"), std::string::npos) << message;
    for (auto& m : c.mentions) EXPECT_NE(message.find(m), std::string::npos) << "no \"" << m << "\" in: " << message;
}

// Wraps a leaf in `depth` objects: nested(2) is N holding N holding Leaf. Each step adds two
// levels of JSON, an object and its `children` list, so nested(5000) is over 10000 levels deep,
// far past the limit of 64.
std::string nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += R"({"name": "N", "children": [)";
    s += R"({"name": "Leaf"})";
    // Closes the list and the object of each level opened above; the two loops must run equally
    // often or the text is not valid JSON.
    for (int i = 0; i < depth; ++i) s += "]}";
    return s;
}

// Cases that expect "Bad.json:1:" are located by file and line, the others by object path. The
// numbers are picked around type limits: 1e999 overflows a double, 1e308 fits a double but not a
// float (about 3.4e38), 99999999999 is beyond a 32-bit int, and 18446744073709551615 is the
// largest unsigned 64-bit value. "activ" sorts before "name" and "postion" after it, and both must
// still be reported under /Root/Child.
INSTANTIATE_TEST_SUITE_P(
    Fields, ContentErrorTest,
    ::testing::Values(
        ErrorCase{"misspelt component field",
                  R"({"name": "Child", "components": [{"type": "TestLinker", "cuont": 3}]})",
                  {"/Root/Child", "TestLinker.cuont", "unknown field"}},
        ErrorCase{"misspelt object key", R"({"name": "Child", "postion": [1, 2, 3]})", {"/Root/Child", "postion"}},
        ErrorCase{
            "misspelt key sorting before the name", R"({"name": "Child", "activ": false})", {"/Root/Child: activ"}},
        ErrorCase{"a name that paths cannot reach", R"({"name": "Le/ft"})", {"/Root", "name", "'/'"}},
        ErrorCase{"a hierarchy too deep for the stack", nested(5000), {"Bad.json:1:", "nested more than 64 deep"}},
        ErrorCase{"a colour nested too deep for the stack",
                  R"({"name": "Child", "components": [{"type": "Image", "color": )" + std::string(100000, '[') +
                      std::string(100000, ']') + "}]}",
                  {"Bad.json:1:", "nested more than 64 deep"}},
        ErrorCase{"a number beyond every double", R"({"name": "Child", "position": [1e999, 0, 0]})",
                  {"Bad.json:1:", "1e999", "too large"}},
        ErrorCase{"a scale beyond every float", R"({"name": "Child", "scale": [1e308, 1, 1]})",
                  {"/Root/Child", "scale", "1e+308"}},
        ErrorCase{"a scale no object can have", R"({"name": "Child", "scale": [1, 1e6, 1]})",
                  {"/Root/Child", "scale", "from -10000 to 10000"}},
        ErrorCase{"a key given twice", R"({"name": "Child", "active": true, "active": false})",
                  {"Bad.json:1:", "\"active\" is given twice"}},
        ErrorCase{"two components of a type that allows one",
                  R"({"name": "Child", "components": [{"type": "TestLinker"}, {"type": "TestLinker"}]})",
                  {"/Root/Child", "components[1]", "a second TestLinker"}},
        ErrorCase{"two siblings of one name", R"({"name": "Twin"}, {"name": "Twin"})", {"/Root/Twin", "same name"}},
        ErrorCase{"a font size below its range",
                  R"({"name": "Child", "components": [{"type": "Text", "fontSize": -3}]})",
                  {"/Root/Child", "Text.fontSize", "from 1 to 500", "-3"}},
        ErrorCase{"a suspension distance below its range",
                  R"({"name": "Child", "components": [{"type": "WheelVolume", "suspensionDistance": -1e30}]})",
                  {"/Root/Child", "WheelVolume.suspensionDistance", "from 0 to 100"}},
        ErrorCase{"a link that is not a web address",
                  R"({"name": "Child", "components": [{"type": "MainMenuUI", "privacyURL": "file:///etc/passwd"}]})",
                  {"/Root/Child", "MainMenuUI.privacyURL", "http or https"}},
        ErrorCase{"a task piece heavier than anything",
                  R"({"name": "Child", "components": [{"type": "BreakOffPiece", "mass": 1e30}]})",
                  {"/Root/Child", "BreakOffPiece.mass", "from 0 to 10000000"}},
        ErrorCase{"a promotion list that is a local file",
                  R"({"name": "Child", "components": [{"type": "CrossPromo", "XMLUrlWeb": "file:///etc/passwd"}]})",
                  {"/Root/Child", "CrossPromo.XMLUrlWeb", "http or https"}},
        ErrorCase{"wrong type of an object key", R"({"name": "Child", "active": "yes"})", {"/Root/Child: active"}},
        ErrorCase{"unknown component type",
                  R"({"name": "Child", "components": [{"type": "Blaster"}]})",
                  {"/Root/Child", "components[0]", "Blaster"}},
        ErrorCase{"dangling absolute reference",
                  R"({"name": "Child", "components": [{"type": "TestLinker", "target": "/Root/Nope"}]})",
                  {"/Root/Child", "TestLinker.target", "/Root/Nope"}},
        ErrorCase{"dangling relative reference in a list",
                  R"({"name": "Child", "components": [{"type": "TestLinker", "list": [".", "../Nope"]}]})",
                  {"/Root/Child", "TestLinker.list[1]", "../Nope"}},
        ErrorCase{"child number out of range",
                  R"({"name": "Child", "components": [{"type": "TestLinker", "target": "@99999999999999999999"}]})",
                  {"/Root/Child", "TestLinker.target"}},
        ErrorCase{"component reference to an object without it",
                  R"({"name": "Child", "components": [{"type": "TestLinker", "probe": "."}]})",
                  {"/Root/Child", "TestLinker.probe", "has no TestProbe"}},
        ErrorCase{"text for an integer",
                  R"({"name": "Child", "components": [{"type": "TestLinker", "count": "three"}]})",
                  {"/Root/Child", "TestLinker.count", "expected an integer"}},
        ErrorCase{"integer out of range",
                  R"({"name": "Child", "components": [{"type": "TestLinker", "count": 99999999999}]})",
                  {"TestLinker.count", "out of range"}},
        ErrorCase{"unsigned integer beyond every signed range",
                  R"({"name": "Child", "components": [{"type": "TestLinker", "count": 18446744073709551615}]})",
                  {"TestLinker.count", "out of range"}},
        ErrorCase{"short vector",
                  R"({"name": "Child", "components": [{"type": "TestLinker", "offset": [1, 2]}]})",
                  {"/Root/Child", "TestLinker.offset"}},
        ErrorCase{"wrong type inside a record of a list",
                  R"({"name": "Child", "components": [{"type": "TestLinker", "slots": [{"id": "a"}, {"id": 5}]}]})",
                  {"/Root/Child", "TestLinker.slots[1].id"}},
        ErrorCase{"unknown enumeration name",
                  R"({"name": "Child", "components": [{"type": "TestLinker", "mood": "Furious"}]})",
                  {"TestLinker.mood", "Calm, Angry"}},
        ErrorCase{"enabled not a flag",
                  R"({"name": "Child", "components": [{"type": "TestLinker", "enabled": "no"}]})",
                  {"/Root/Child", "TestLinker.enabled"}},
        ErrorCase{"object without a name", R"({"tag": "X"})", {"/Root/children[0]", "name"}},
        // Prefab instances and their overrides.
        ErrorCase{"unknown prefab", R"({"prefab": "Nope"})", {"/Root/children[0]", "prefab \"Nope\""}},
        ErrorCase{"prefab that contains itself", R"({"prefab": "Loop"})", {"Loop", "contains itself"}},
        ErrorCase{"override path naming nothing",
                  R"({"prefab": "Crate", "name": "C1", "overrides": [{"path": "Nope"}]})",
                  {"/Root/C1", "overrides[0].path", "Nope"}},
        ErrorCase{"override path not a string",
                  R"({"prefab": "Crate", "name": "C1", "overrides": [{"path": 3}]})",
                  {"/Root/C1", "overrides[0].path"}},
        ErrorCase{"override with an unknown key",
                  R"({"prefab": "Crate", "name": "C1", "overrides": [{"path": "Lid", "activ": false}]})",
                  {"/Root/C1/Lid", "activ"}},
        ErrorCase{
            "override of a field that does not exist",
            R"({"prefab": "Crate", "name": "C1", "overrides": [{"path": "Lid", "set": {"TestLinker": {"cuont": 1}}}]})",
            {"/Root/C1/Lid", "TestLinker.cuont"}},
        ErrorCase{
            "override with a wrong value type",
            R"({"prefab": "Crate", "name": "C1", "overrides": [{"path": "Lid", "set": {"TestLinker": {"count": "x"}}}]})",
            {"/Root/C1/Lid", "TestLinker.count"}},
        ErrorCase{"override of a component the object lacks",
                  R"({"prefab": "Crate", "name": "C1", "overrides": [{"path": "", "set": {"Image": {}}}]})",
                  {"/Root/C1", "overrides[0].set", "no Image"}}));

// Covers two properties of the message: the line number points at the faulty value, not at the
// start of its object, and a huge value or key is shortened before it is shown.
TEST_F(ContentLoaderTest, ErrorsNameTheLineAndShowValuesCutShort) {
    scene("Lines", "[\n{\"name\": \"Root\", \"children\": [\n  {\"name\": \"A\"},\n  {\"name\": \"B\",\n"
                   "   \"components\": [{\"type\": \"TestLinker\",\n      \"count\": \"three\"}]}]}]");
    // rfind with position 0 can match only at the start, so a result of 0 means the message begins
    // with this text. File, line, object path, field and reason are thereby checked in their order
    // too.
    EXPECT_EQ(errorOf("Lines").rfind("content/scenes/Lines.json:6: /Root/B: TestLinker.count: expected an integer", 0), 0u)
        << errorOf("Lines");

    // 1 << 20 is 1048576 characters, so a message that quoted the whole text would be over a
    // megabyte long.
    const std::string huge(1 << 20, 'x');
    scene("Huge", underRoot(R"({"name": "C", "components": [{"type": "TestLinker", "count": ")" + huge + R"("}]})"));
    // Kept in a variable because two properties are checked: the field is still named, and the
    // whole message stays under 300 characters. The substr calls keep a failure's own output
    // short.
    const std::string m = errorOf("Huge");
    EXPECT_NE(m.find("TestLinker.count"), std::string::npos) << m.substr(0, 300);
    EXPECT_LT(m.size(), 300u) << m.substr(0, 300);
    // The same limit for a long key instead of a long value, since an unknown key is quoted in the
    // message too.
    scene("HugeKey", underRoot(R"({"name": "C", ")" + huge + R"(": 1})"));
    EXPECT_LT(errorOf("HugeKey").size(), 300u);
}

// The whole check goes on past a file that fails in any way, and reports each with its file.
TEST_F(ContentLoaderTest, TheCheckReportsEveryBrokenFileAndGoesOn) {
    // The folders are made here because write() is about to put files in them.
    std::filesystem::create_directories(dir / "materials");
    std::filesystem::create_directories(dir / "animations");
    write("materials/broken.json", "{\"color\": [1, 1,\n 1, 1] oops}");
    // Brackets 50000 deep inside a track's `position`, to show that the nesting limit holds for
    // animation files as well as for scenes.
    write("animations/deep.json", "{\"length\": 1, \"tracks\": [{\"path\": \"\", \"position\": " +
                                      std::string(50000, '[') + std::string(50000, ']') + "}]}");
    // A scene without faults beside the broken ones; it must add nothing to the error list.
    scene("Main", underRoot(R"({"name": "A"})"));
    scene("Overflow", underRoot(R"({"name": "B", "position": [1e999, 0, 0]})"));
    // This scene is sound in itself but uses the broken material. The total of four below means
    // the fault is listed once, not again for the scene that refers to it.
    scene("Material", underRoot(R"({"name": "C", "components": [{"type": "Image", "material": "materials/broken.json"}]})"));
    start();
    // Returns the errors as a list instead of throwing, which is what lets one call cover several
    // broken files.
    const auto errors = eng().content().checkAll();
    // Looks for a substring in any entry, so the test does not depend on the order in which files
    // are checked.
    auto has = [&](const std::string& text) {
        return std::any_of(errors.begin(), errors.end(), [&](auto& e) { return e.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("content/scenes/Overflow.json:1: the number 1e999 is too large"));
    EXPECT_TRUE(has("content/materials/broken.json:2: not valid JSON"));
    EXPECT_TRUE(has("content/animations/deep.json:1: lists and objects nested more than 64 deep"));
    // The exact count catches both a duplicate report and a false alarm: one each for Overflow,
    // the material, the animation and the Loop prefab.
    EXPECT_EQ(errors.size(), 4u) << ::testing::PrintToString(errors);  // and the fixture's Loop prefab
}

// Goes through loadScene() and a frame, the way a running game changes scenes, where a loader
// exception has to end as a log line and leave the current scene in place.
TEST_F(ContentLoaderTest, BrokenContentIsLoggedAndNeverEscapesAFrame) {
    // The good scene that boot() brings up and that must still be active after each failed load.
    scene("Main", underRoot(R"({"name": "Fine"})"));
    // The override's `path` is a list where a string is expected.
    scene("BadPath", underRoot(R"({"prefab": "Crate", "overrides": [{"path": ["Lid"]}]})"));
    // The child number has 21 digits and fits no 64-bit integer, whose unsigned maximum is about
    // 1.8e19. Converting it must give a content error and not an exception of another kind.
    scene("BadStep",
          underRoot(R"({"name": "C", "components": [{"type": "TestLinker", "target": "@123456789012345678901"}]})"));
    boot();
    for (const char* name : {"BadPath", "BadStep"}) {
        SCOPED_TRACE(name);
        // True means only that the request was taken. The scene is built during the next frame, so
        // the fault shows there and not in this result.
        ASSERT_TRUE(eng().loadScene(name));
        EXPECT_NO_THROW(frames(1));
        // The failed load must not have replaced the scene. This also gives the second name the
        // same starting point as the first.
        EXPECT_EQ(eng().activeSceneName(), "Main");
        EXPECT_EQ(eng().lastFailedLoad(), name);
        // The searched text runs from the engine's wording into the loader's message, so it proves
        // that the cause is logged together with the failure.
        EXPECT_NE(logLineWith(std::string("Scene \"") + name + "\" could not be loaded: content/scenes/" + name), "");
    }
}

// One instance with every kind of change and one plain instance are built from the same prefab in
// one scene. Comparing both with the template shows whether a change leaked out of the instance it
// was written for.
TEST_F(ContentLoaderTest, PrefabInstanceTakesItsOverridesAndLeavesTheTemplateAlone) {
    // In `overrides`, "Lid" names a child of the instance and "" the instance's own root.
    // `components` and `children` add to what the prefab brings instead of replacing it. Watcher
    // refers into the instance from outside, by the name C1 given there.
    scene("Main", R"([{"name": "Root", "children": [
        {"prefab": "Crate", "name": "C1", "position": [1, 2, 3], "rotation": [0, 90, 0],
         "overrides": [{"path": "Lid", "active": false, "set": {"TestLinker": {"count": 7}, "Image": {"color": [0, 0, 0, 0]}}},
                       {"path": "", "set": {"TestProbe": {"label": "c1"}}}],
         "components": [{"type": "TestProbe", "label": "extra"}],
         "children": [{"name": "Extra"}]},
        {"prefab": "Crate"}]},
      {"name": "Watcher", "components": [{"type": "TestLinker", "target": "/Root/C1/Lid", "probe": "/Root/C1"}]}])");
    boot();
    bh::SceneObject& c1 = object("/Root/C1");
    // The second instance gives no name and so keeps the prefab's, Crate.
    bh::SceneObject& plain = object("/Root/Crate");
    bh::SceneObject& tmpl = eng().content().prefab("Crate");

    // The instance sets no tag, so this value has to come from the prefab.
    EXPECT_EQ(c1.tag(), "Box");
    EXPECT_EQ(c1.transform().localPosition(), bh::Vec3(1, 2, 3));
    // Compared with a tolerance because the angle is a computed float, while the position above is
    // read back exactly.
    EXPECT_NEAR(c1.transform().localEuler().y, 90, 1e-3);
    bh::SceneObject* lid = c1.findChild("Lid");
    ASSERT_NE(lid, nullptr);
    EXPECT_FALSE(lid->activeFlag());
    EXPECT_EQ(lid->getComponent<Linker>()->count, 7);
    EXPECT_EQ(lid->getComponent<bh::Image>()->color, (bh::Color{0, 0, 0, 0}));
    // C1 has two probes by now. getComponent gives the overridden one from the prefab, not the
    // added "extra".
    EXPECT_EQ(c1.getComponent<Probe>()->label, "c1");
    EXPECT_EQ(c1.getComponent<Linker>()->target.get(), lid);  // the template's own reference, into the instance
    // Two components from the prefab plus the added probe. This must hold before the next line,
    // which reads index 2 and casts without a check.
    ASSERT_EQ(c1.componentCount(), 3u);
    EXPECT_EQ(static_cast<Probe*>(c1.component(2))->label, "extra");
    // Lid from the prefab comes first and the added child after it, so Extra is at index 1.
    ASSERT_EQ(c1.childCount(), 2u);
    EXPECT_EQ(c1.child(1)->name(), "Extra");

    EXPECT_TRUE(plain.findChild("Lid")->activeFlag());
    EXPECT_EQ(plain.findChild("Lid")->getComponent<Linker>()->count, 1);
    // The template is compared with its written value of 1 after an instance was set to 7. Had the
    // override been applied to the template itself, later instances would inherit it.
    EXPECT_EQ(tmpl.findChild("Lid")->getComponent<Linker>()->count, 1);
    EXPECT_EQ(tmpl.getComponent<Probe>()->label, "crate");

    auto& watcher = comp<Linker>("/Watcher");
    // Both references are absolute paths into an instance, so they can be resolved only against
    // the finished objects, with the prefab's children in place.
    EXPECT_EQ(watcher.target.get(), lid);
    EXPECT_EQ(watcher.probe.get(), c1.getComponent<Probe>());
    // C1's label must be changed before its callbacks run, or its calls would be recorded under
    // "crate" too. A template that received callbacks would also add entries here.
    EXPECT_EQ(callsOf("crate"), (std::vector<std::string>{"onCreate", "onEnable"}));  // only the plain instance
}

// A button binding that must be refused when the scene is built, long before anyone could click
// it.
struct BindingCase {
    const char* what;
    // The raw JSON of one entry of `onClick`. It need not be an object: one case passes the bare
    // number 5.
    const char* binding;
    std::vector<std::string> mentions;
    friend void PrintTo(const BindingCase& c, std::ostream* os) { *os << c.what; }
};

class ContentBindingTest : public ContentLoaderTest, public ::testing::WithParamInterface<BindingCase> {};

// The binding sits on a Button at /Root/Child. "/Root" therefore names an object that has a
// TestLinker, and "." names the Child, which has none.
TEST_P(ContentBindingTest, RefusesABindingThatCannotRun) {
    const BindingCase& c = GetParam();
    scene("Bad", underRoot(std::string(R"({"name": "Child", "components": [{"type": "Button", "onClick": [)") +
                           c.binding + "]}]}"));
    const std::string message = errorOf("Bad");
    ASSERT_NE(message, "") << "the binding was accepted";
    // These two are required of each case, so `mentions` only needs the field and the reason.
    for (const char* m : {"content/scenes/Bad.json", "/Root/Child"})
        EXPECT_NE(message.find(m), std::string::npos) << message;
    for (auto& m : c.mentions) EXPECT_NE(message.find(m), std::string::npos) << "no \"" << m << "\" in: " << message;
}

// Each case breaks one part of a binding: target, type, operation, argument or key. 3000000000 is
// a whole number but above 2147483647, the largest 32-bit int, so it must be refused as out of
// range rather than wrapped.
INSTANTIATE_TEST_SUITE_P(
    Bindings, ContentBindingTest,
    ::testing::Values(BindingCase{"unknown operation",
                                  R"({"target": "/Root", "type": "TestLinker", "op": "Nope"})",
                                  {"Button.onClick[0].op", "no operation \"Nope\""}},
                      BindingCase{"target without the type",
                                  R"({"target": ".", "type": "TestLinker", "op": "Poke"})",
                                  {"Button.onClick[0].target", "has no TestLinker"}},
                      BindingCase{"dangling target",
                                  R"({"target": "/Root/Nope", "type": "TestLinker", "op": "Poke"})",
                                  {"Button.onClick[0].target", "/Root/Nope"}},
                      BindingCase{"missing integer argument",
                                  R"({"target": "/Root", "type": "TestLinker", "op": "SetCount"})",
                                  {"Button.onClick[0].arg", "integer"}},
                      BindingCase{"text for an integer argument",
                                  R"({"target": "/Root", "type": "TestLinker", "op": "SetCount", "arg": "one"})",
                                  {"Button.onClick[0].arg", "integer"}},
                      BindingCase{"integer argument beyond an int",
                    R"({"target": "/Root", "type": "TestLinker", "op": "SetCount", "arg": 3000000000})",
                    {"Button.onClick[0].arg", "out of range"}},
        BindingCase{"number for a text argument",
                                  R"({"target": "/Root", "type": "TestLinker", "op": "SetText", "arg": 3})",
                                  {"Button.onClick[0].arg", "text"}},
                      BindingCase{"argument for an operation without one",
                                  R"({"target": "/Root", "type": "TestLinker", "op": "Poke", "arg": 1})",
                                  {"Button.onClick[0].arg", "takes no argument"}},
                      BindingCase{"unknown type",
                                  R"({"target": "/Root", "type": "Nothing", "op": "Poke"})",
                                  {"Button.onClick[0].type", "Nothing"}},
                      BindingCase{"misspelt key",
                                  R"({"tagret": "/Root", "type": "TestLinker", "op": "Poke"})",
                                  {"Button.onClick[0].tagret"}},
                      BindingCase{"instance operation without a target",
                                  R"({"type": "TestLinker", "op": "Poke"})",
                                  {"Button.onClick[0].op", "static operation"}},
                      BindingCase{"not an object", R"(5)", {"Button.onClick[0]"}}));

// The counterpart of the refusals above: correct bindings of each form, with a number, with text,
// static and without an argument, run on one click.
TEST_F(ContentLoaderTest, ValidBindingsRunWithTheirArgumentsWhenClicked) {
    // From Child, ".." is Root, so the first two bindings reach the same object by an absolute and
    // a relative path. Tally is static and has no target.
    scene("Main", R"([{"name": "Root", "components": [{"type": "TestLinker"}], "children": [
        {"name": "Child", "components": [{"type": "Button", "onClick": [
            {"target": "/Root", "type": "TestLinker", "op": "SetCount", "arg": 7},
            {"target": "..", "type": "TestLinker", "op": "SetText", "arg": "hi"},
            {"type": "TestLinker", "op": "Tally"},
            {"target": "/Other", "type": "TestLinker", "op": "Poke"}]}]}]},
      {"name": "Other", "components": [{"type": "TestLinker"}]}])");
    boot();
    auto& button = comp<bh::Button>("/Root/Child");
    auto& root = comp<Linker>("/Root");
    // A static counter outlives a single test, so the click is measured as a difference from this
    // value.
    const int tallies = Linker::staticCalls;
    ASSERT_TRUE(button.click());
    EXPECT_EQ(root.received, 7);
    EXPECT_EQ(root.receivedText, "hi");
    EXPECT_EQ(Linker::staticCalls, tallies + 1);
    // The last binding ran too, and on the object it names: the scene gives Other no count, and
    // Poke leaves it at 1.
    EXPECT_EQ(comp<Linker>("/Other").count, 1);

    // A target destroyed since is logged and the other bindings still run.
    eng().destroyNow(object("/Other"));
    // Clears the result of the first click, so that the 7 below can only come from the second.
    root.received = -1;
    // Still true with one target gone: the result tells whether the button took the click, not
    // whether each binding found its object.
    EXPECT_TRUE(button.click());
    EXPECT_EQ(root.received, 7);
    EXPECT_NE(logLineWith("Binding TestLinker.Poke: its target is gone"), "");

    // A button that is not interactable refuses the click and reports that by returning false.
    button.interactable = false;
    EXPECT_FALSE(button.click());
}

}  // namespace
}  // namespace bhtest
