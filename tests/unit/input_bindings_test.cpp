// Device input through the binding table, without a window: SDL events go through the same
// mapping the window uses, and the virtual keys and axes land in an Input.
#include <SDL.h>

#include <cmath>
#include <fstream>

#include "engine_test_support.h"
#include "platform/touch_input.h"
#include "platform/touch_input/bindings.h"

namespace {

using bh::DeviceInput;
using bh::KeyCode;

SDL_Event keyEvent(SDL_Keycode sym, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event padButtonEvent(SDL_GameControllerButton b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = static_cast<Uint8>(b);
    return e;
}

// Takes the position as -1 to 1 and scales it to SDL's signed 16-bit range. Both ends map to 32767
// in size, so -1 becomes -32767. Rounding keeps the error within half a unit: 0.625 becomes 20479.
SDL_Event padAxisEvent(SDL_GameControllerAxis a, float value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = static_cast<Uint8>(a);
    e.caxis.value = static_cast<Sint16>(std::lround(value * 32767));
    return e;
}

SDL_Event mouseButtonEvent(Uint8 button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    return e;
}

// Sets only the relative motion. SDL counts y downwards, so a negative dy is a movement up.
SDL_Event mouseMotionEvent(int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return e;
}

// The devices of one window and the Input they feed, a frame at a time.
struct Rig {
    DeviceInput devices;
    bh::Input in;

    // The table is taken by value, so a test can pass the same one to several rigs.
    explicit Rig(bh::BindingTable t = bh::BindingTable::builtIn()) : devices(std::move(t)) {}
    void feed(const SDL_Event& e) {
        // Checks that the mapping recognizes the event. The assertion returns from feed() only;
        // the test itself goes on.
        ASSERT_TRUE(bh::feedSdlEvent(devices, e));
        // Applied after every event and not just once per frame, so that a key going down and up
        // between two frames reaches the Input as two changes.
        devices.apply(in);
    }
    // The order matters: the device state goes to the Input first, then the devices end their
    // frame and drop the motion gathered in it, and last the Input begins the frame whose values
    // the test reads.
    void frame() {
        devices.apply(in);
        devices.endFrame();
        in.beginFrame();
    }
};

// Parses a table from text. The name "test.json" is what error messages begin with, which the test
// of bad tables relies on.
bh::BindingTable table(const std::string& json) {
    return bh::BindingTable::parse(bh::Json::parse(json), "test.json");
}

TEST(InputBindings, KeyboardReachesKeysAndAxes) {
    // One row per key of the default layout, checked first going down and then going up.
    const struct {
        SDL_Keycode sym;
        const char* axis;  // nullptr: no axis
        float value;
        KeyCode key;  // also held; None: only the key itself
    } cases[] = {
        {SDLK_w, "Vertical", 1, KeyCode::None},         {SDLK_UP, "Vertical", 1, KeyCode::None},
        {SDLK_s, "Vertical", -1, KeyCode::None},        {SDLK_DOWN, "Vertical", -1, KeyCode::None},
        {SDLK_d, "Horizontal", 1, KeyCode::None},       {SDLK_LEFT, "Horizontal", -1, KeyCode::None},
        {SDLK_r, "upperArm", 1, KeyCode::None},         {SDLK_f, "upperArm", -1, KeyCode::None},
        {SDLK_t, "LowerArm", 1, KeyCode::None},         {SDLK_g, "LowerArm", -1, KeyCode::None},
        {SDLK_y, "Hand", 1, KeyCode::None},             {SDLK_h, "Hand", -1, KeyCode::None},
        {SDLK_u, "Lifter", 1, KeyCode::None},           {SDLK_j, "Lifter", -1, KeyCode::None},
        {SDLK_i, "Bucket", 1, KeyCode::None},           {SDLK_k, "Bucket", -1, KeyCode::None},
        {SDLK_e, "Slide", 1, KeyCode::None},            {SDLK_q, "Slide", -1, KeyCode::None},
        {SDLK_SPACE, nullptr, 0, KeyCode::LeftShift},  // the brake
        {SDLK_7, nullptr, 0, KeyCode::None},
    };
    for (auto& c : cases) {
        const KeyCode self = bh::keyFromSdl(c.sym);
        SCOPED_TRACE(bh::keyName(self));
        // A new rig per row, so nothing held in one case reaches the next.
        Rig r;
        r.feed(keyEvent(c.sym, true));
        r.frame();
        // pressed() is about the frame in which the key went down, held() about its state; both
        // must be true in this first frame.
        EXPECT_TRUE(r.in.pressed(self));  // every key also counts as itself
        EXPECT_TRUE(r.in.held(self));
        if (c.key != KeyCode::None) {
            EXPECT_TRUE(r.in.held(c.key));
        }
        if (c.axis) {
            // Exact comparison works because keys give whole values, with no dead zone or scaling
            // involved.
            EXPECT_EQ(r.in.axis(c.axis), c.value);
        }
        // Letting go must also release the virtual key and bring the axis back to 0, not leave the
        // last value standing.
        r.feed(keyEvent(c.sym, false));
        r.frame();
        EXPECT_TRUE(r.in.released(self));
        EXPECT_FALSE(r.in.held(self));
        if (c.key != KeyCode::None) {
            EXPECT_FALSE(r.in.held(c.key));
        }
        if (c.axis) {
            EXPECT_EQ(r.in.axis(c.axis), 0.0f);
        }
    }
}

TEST(InputBindings, OppositeKeysCancelAndATapWithinAFrameIsSeen) {
    Rig r;
    r.feed(keyEvent(SDLK_r, true));
    // R gives +1 and F gives -1 on the same axis, so holding both adds up to 0.
    r.feed(keyEvent(SDLK_f, true));
    r.frame();
    EXPECT_EQ(r.in.axis("upperArm"), 0.0f);
    // Down and up before the frame: pressed and released in it, not held.
    r.feed(keyEvent(SDLK_SPACE, true));
    r.feed(keyEvent(SDLK_SPACE, false));
    r.frame();
    EXPECT_TRUE(r.in.pressed(KeyCode::LeftShift));
    EXPECT_TRUE(r.in.released(KeyCode::LeftShift));
    EXPECT_FALSE(r.in.held(KeyCode::LeftShift));
}

TEST(InputBindings, MouseDragGivesPerFrameDeltasAndWheelScrolls) {
    Rig r;
    r.feed(mouseMotionEvent(40, 40));  // moving without a button turns nothing
    r.frame();
    EXPECT_EQ(r.in.axis("Mouse X"), 0.0f);
    // Dragging is what turns the view, so a button has to be down before motion counts. With two
    // buttons held the motion still counts once, as the totals below show.
    r.feed(mouseButtonEvent(SDL_BUTTON_LEFT, true));
    r.feed(mouseButtonEvent(SDL_BUTTON_RIGHT, true));
    r.feed(mouseMotionEvent(6, -3));
    r.feed(mouseMotionEvent(4, -2));
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    // The wheel distance is read from the fractional field, not from the whole-number one.
    w.wheel.preciseY = 2;
    r.feed(w);
    r.frame();
    EXPECT_TRUE(r.in.held(KeyCode::MouseLeft));
    EXPECT_TRUE(r.in.held(KeyCode::MouseRight));
    // Both motions of the frame add up, 6 + 4 = 10 pixels at 0.1 each. Vertically -3 - 2 = -5
    // becomes +0.5, and two wheel notches at 0.1 give 0.2.
    EXPECT_FLOAT_EQ(r.in.axis("Mouse X"), 1.0f);
    EXPECT_FLOAT_EQ(r.in.axis("Mouse Y"), 0.5f);  // up is positive
    EXPECT_FLOAT_EQ(r.in.axis("Mouse ScrollWheel"), 0.2f);
    r.frame();  // no motion in this frame
    EXPECT_EQ(r.in.axis("Mouse X"), 0.0f);
    EXPECT_EQ(r.in.axis("Mouse ScrollWheel"), 0.0f);
    // A press that went to an on-screen control does not drag the camera; touch drags do otherwise.
    r.devices.setDragBlocked(true);
    // The mouse buttons are still held from above, so only the block keeps these 10 pixels from
    // turning the view. The touch drag of the same size must be dropped as well.
    r.feed(mouseMotionEvent(10, 0));
    r.devices.touchDrag(10, 0);
    r.frame();
    EXPECT_EQ(r.in.axis("Mouse X"), 0.0f);
    r.devices.setDragBlocked(false);
    r.devices.touchDrag(-20, 10);
    r.frame();
    // -20 pixels at 0.1 give -2. Downward touch motion counts as negative, like the mouse.
    EXPECT_FLOAT_EQ(r.in.axis("Mouse X"), -2.0f);
    EXPECT_FLOAT_EQ(r.in.axis("Mouse Y"), -1.0f);
}

// A pad button shows up under its own code and under what the table binds to it, a key such as
// Escape or an axis such as LowerArm.
TEST(InputBindings, GamepadButtonsAreThemselvesAndBound) {
    Rig r;
    r.feed(padButtonEvent(SDL_CONTROLLER_BUTTON_START, true));
    r.feed(padButtonEvent(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true));
    r.feed(padButtonEvent(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true));
    r.frame();
    EXPECT_TRUE(r.in.held(KeyCode::PadButton7));  // Start, in the desktop numbering
    EXPECT_TRUE(r.in.held(KeyCode::Escape));
    EXPECT_TRUE(r.in.held(KeyCode::PadButton5));
    EXPECT_EQ(r.in.axis("LowerArm"), 1.0f);
    EXPECT_EQ(r.in.axis("Lifter"), -1.0f);
    // A controller that goes away lets go of everything it held.
    SDL_Event gone{};
    gone.type = SDL_CONTROLLERDEVICEREMOVED;
    // No button-up events come before the removal, so the devices have to release the buttons on
    // their own; otherwise the arm would keep moving.
    r.feed(gone);
    r.frame();
    EXPECT_FALSE(r.in.held(KeyCode::PadButton7));
    EXPECT_FALSE(r.in.held(KeyCode::Escape));
    EXPECT_EQ(r.in.axis("LowerArm"), 0.0f);
}

// Positions past the dead zone of 0.25 are stretched to the full range: 0.625 gives (0.625 - 0.25)
// / 0.75 = 0.5. On the mouse axes half of that remains, and the vertical directions are flipped.
TEST(InputBindings, SticksDriveSmoothlyPastTheDeadZone) {
    const struct {
        SDL_GameControllerAxis axis;
        float position;
        const char* name;
        float expected;
    } cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTY, -1.0f, "Vertical", 1.0f},  // pushed up drives forward
        {SDL_CONTROLLER_AXIS_LEFTY, 0.2f, "Vertical", 0.0f},   // inside the dead zone
        {SDL_CONTROLLER_AXIS_LEFTX, 0.625f, "Horizontal", 0.5f},
        {SDL_CONTROLLER_AXIS_RIGHTX, 1.0f, "Mouse X", 0.5f},
        {SDL_CONTROLLER_AXIS_RIGHTY, 0.625f, "Mouse Y", -0.25f},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.position));
        Rig r;
        r.feed(padAxisEvent(c.axis, c.position));
        r.frame();
        // The tolerance covers the rounding of the position to 16 bits.
        EXPECT_NEAR(r.in.axis(c.name), c.expected, 1e-3);
        // No new event is fed here. SDL reports a stick only when it moves, so its value must
        // survive the end of the frame, unlike mouse motion.
        r.frame();  // sticks hold their value from frame to frame
        EXPECT_NEAR(r.in.axis(c.name), c.expected, 1e-3);
    }
}

TEST(InputBindings, ArmAxesTakeOnlyMinusOneZeroOrOne) {
    // Triggers and shoulders in the defaults, plus a stick and the mouse bound straight to arm axes.
    bh::BindingTable t = bh::BindingTable::builtIn();
    const bh::BindingTable extra = table(R"({"axes": [{"axis": "Hand", "from": "pad:RightY"},
                                                      {"axis": "Bucket", "from": "mouse:X", "scale": 0.01}]})");
    // Appended behind the defaults, so "Hand" and "Bucket" now have more than one entry each and
    // the sources of an axis must work side by side.
    t.axes.insert(t.axes.end(), extra.axes.begin(), extra.axes.end());
    // 0.1 and 0.26 lie on either side of the dead zone of 0.25. A stretched 0.26 would be only
    // about 0.013, yet an arm axis has to jump to a full 1.
    for (float v : {0.0f, 0.1f, 0.26f, 0.5f, 0.99f, 1.0f, -0.3f, -0.7f, -1.0f}) {
        SCOPED_TRACE(v);
        Rig r(t);
        // A trigger goes from 0 to 1 only, so it gets the size of the value while the stick gets
        // its sign too.
        r.feed(padAxisEvent(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, std::fabs(v)));
        r.feed(padAxisEvent(SDL_CONTROLLER_AXIS_RIGHTY, v));
        r.feed(mouseMotionEvent(static_cast<int>(v * 10), 0));
        r.frame();
        const float outside = std::fabs(v) > 0.25f ? 1.0f : 0.0f;
        EXPECT_EQ(r.in.axis("upperArm"), outside);
        // The stick drives Hand in its own direction, so the sign of the result follows v.
        EXPECT_EQ(r.in.axis("Hand"), std::copysign(outside, v) + 0.0f);
        const float bucket = r.in.axis("Bucket");
        // Scaled mouse motion would give small fractions here, so this only asks for one of the
        // three whole steps, whichever it is.
        EXPECT_TRUE(bucket == -1 || bucket == 0 || bucket == 1) << bucket;
    }
}

// Each table has one mistake, among them a misspelt key, an analog source in a key list, an axis
// name in the wrong case, keys mixed with "from", and a dead zone outside its range. `where` is
// the entry the message must begin with.
TEST(InputBindings, BadTablesAreRefusedNamingTheFileAndEntry) {
    const struct {
        const char* json;
        const char* where;
    } cases[] = {
        {R"({"keys": [{"key": "Spacebar", "from": ["key:W"]}]})", "test.json: keys[0].key"},
        {R"({"keys": [{"key": "Space", "from": ["key:W", "key:Spaec"]}]})", "test.json: keys[0].from[1]"},
        {R"({"keys": [{"key": "Space", "from": ["mouse:X"]}]})", "test.json: keys[0].from[0]"},
        {R"({"axes": [{"axis": "upperarm", "positive": ["key:R"]}]})", "test.json: axes[0].axis"},
        {R"({"axes": [{"axis": "Hand", "positive": ["key:R"], "from": "pad:LeftX"}]})", "test.json: axes[0]"},
        {R"({"axes": [{"axis": "Hand", "from": "pad:Nose"}]})", "test.json: axes[0].from"},
        {R"({"axes": [{"axis": "Hand", "from": "pad:LeftX", "scale": "big"}]})", "test.json: axes[0].scale"},
        {R"({"deadZone": 1.5})", "test.json: deadZone"},
        {R"({"key": []})", "test.json"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            table(c.json);
            // Reached only when the table was accepted, as parse reports a mistake by throwing.
            ADD_FAILURE() << "accepted";
        } catch (const bh::ContentError& e) {
            // rfind with position 0 tests for a prefix, so the entry has to come first and the
            // rest of the wording stays free.
            EXPECT_EQ(e.message().rfind(c.where, 0), 0u) << e.message();
        }
    }
}

TEST(InputBindings, ShippedTableIsTheBuiltInOne) {
    // Content folders without a table play with the built-in one: the two must not drift apart.
    const bh::BindingTable shipped =
        bh::BindingTable::load(std::filesystem::path(BACKHOE_CONTENT_DIR) / "bindings/default.json", "default.json");
    // A default binding that is changed has to be changed both in the file and in builtIn(), or
    // this fails.
    EXPECT_TRUE(shipped == bh::BindingTable::builtIn());
}

class ContentBindings : public bhtest::EngineTest {};

TEST_F(ContentBindings, ContentCheckReportsABadTableAndMissingIsFine) {
    // An empty but valid scene, so that the bindings table is the only content that can cause an
    // error below.
    scene("Empty", "[]");
    bh::Engine& e = start();
    EXPECT_TRUE(e.content().checkAll().empty());
    // The test folder has no bindings directory yet, which makes this the case of the missing
    // table.
    EXPECT_TRUE(bh::loadContentBindings(dir) == bh::BindingTable::builtIn());
    // SetUp creates only the scenes and prefabs folders. write() opens a stream without creating
    // directories, so without this line the file would silently not be written.
    std::filesystem::create_directories(dir / "bindings");
    write("bindings/default.json", R"({"axes": [{"axis": "Lifter", "positive": ["key:NoSuchKey"]}]})");
    // Asked of the same engine as before, so the check has to look at the folder again and not
    // repeat its first answer.
    const auto errors = e.content().checkAll();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("content/bindings/default.json: axes[0].positive[0]"), std::string::npos) << errors[0];
    // The built-in table stands in for a missing file only. One that exists but is wrong must
    // throw, so that a typing error doesn't quietly bring back the defaults.
    EXPECT_THROW(bh::loadContentBindings(dir), bh::ContentError);
}

}  // namespace

namespace {

// Every key name reads back as its own code, one-letter names included (a list macro whose
// parameter shares a key's name once swallowed that key).
TEST(InputKeyNames, EveryNameReadsBackAsItsCode) {
    for (const char* name : {"X", "K", "A", "Z", "Alpha7", "RightShift", "PadButton15", "None"}) {
        bh::KeyCode k{};
        // Asserted, because comparing the name of `k` makes sense only if the lookup filled it in.
        ASSERT_TRUE(bh::keyFromName(name, k)) << name;
        EXPECT_STREQ(bh::keyName(k), name);
    }
    bh::KeyCode k{};
    // A text that is no key name must be turned down by the return value.
    EXPECT_FALSE(bh::keyFromName("BH_KEY_ENUM", k));
}

}  // namespace

namespace {

// The on-screen labels name what the shipped table binds, for the keyboard and for a controller.
TEST(ControlLabels, NameTheBoundKeyOrButton) {
    const bh::BindingTable& t = bh::BindingTable::builtIn();
    struct Case {
        KeyCode key;
        const char* axis;
        int direction;
        bool pad;
        const char* label;
    };
    const Case cases[] = {
        {KeyCode::LeftShift, "", 1, false, "Space"},   // the table's first input, not the key itself
        {KeyCode::LeftShift, "", 1, true, "L3"},
        {KeyCode::Alpha1, "", 1, false, "1"},           // a key counts as itself
        {KeyCode::Alpha1, "", 1, true, ""},             // no controller button for it
        {KeyCode::U, "Bucket", 1, false, "I"},          // an axis direction goes before the key
        {KeyCode::U, "Bucket", -1, false, "K"},
        {KeyCode::None, "Bucket", -1, true, "D-pad left"},
        {KeyCode::None, "upperArm", 1, true, "RT"},
        {KeyCode::None, "Vertical", 1, false, "W"},
        {KeyCode::None, "Vertical", 1, true, "L stick up"},  // an analog entry: the stick's way
        {KeyCode::None, "Horizontal", -1, true, "L stick left"},
        {KeyCode::Escape, "", 1, true, "Start"},
        {KeyCode::PadButton3, "", 1, true, "Y"},
        {KeyCode::None, "", 1, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bh::controlLabel(t, c.key, c.axis, c.direction, c.pad), c.label)
            << bh::keyName(c.key) << " " << c.axis << " " << c.direction << (c.pad ? " pad" : "");
}

}  // namespace
