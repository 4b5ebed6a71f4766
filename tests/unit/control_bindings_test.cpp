// The player's own bindings over the content's table: a choice takes the place of the input the
// labels show, the devices play by it, it is stored, and the defaults come back on reset.
#include "engine_test_support.h"
#include "platform/settings_store.h"
#include "platform/touch_input.h"
#include "menus/loading_info.h"
#include "platform/touch_input/bindings.h"

namespace {

using bh::ControlBindings;
using bh::DeviceInput;
using bh::KeyCode;

class ControlBindingsTest : public bhtest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene("Empty", "[]");
        boot();
    }
    // The value the devices give `axis` while only `key` is held, by the table in force.
    float axisWith(KeyCode key, const std::string& axis) {
        DeviceInput d(ControlBindings::get().table());
        d.key(key, true);
        return d.axis(axis);
    }
};

TEST_F(ControlBindingsTest, AChoiceReplacesTheShownInputAndIsStored) {
    ControlBindings& b = ControlBindings::get();
    EXPECT_EQ(b.label("Bucket+", false), "I");
    const uint64_t before = b.revision();
    ASSERT_TRUE(b.bind("Bucket+", "key:L"));
    EXPECT_NE(b.revision(), before);
    EXPECT_EQ(b.label("Bucket+", false), "L");
    EXPECT_FLOAT_EQ(axisWith(KeyCode::L, "Bucket"), 1);
    EXPECT_FLOAT_EQ(axisWith(KeyCode::I, "Bucket"), 0);
    // The controller's input for it is untouched; a second choice for the same cell replaces the first.
    EXPECT_EQ(b.label("Bucket+", true), "D-pad right");
    ASSERT_TRUE(b.bind("Bucket+", "key:O"));
    EXPECT_EQ(eng().store().getString(ControlBindings::kStoreKey), "Bucket+ key key:O\n");
    // A virtual key without an entry of its own gets one; a controller button is a pad choice.
    ASSERT_TRUE(b.bind("LeftShift", "pad:B"));
    EXPECT_EQ(b.label("LeftShift", true), "B");
    EXPECT_EQ(b.label("LeftShift", false), "Space");
    // The labels of the on-screen controls follow.
    EXPECT_EQ(eng().input().controlLabel(KeyCode::U, "Bucket", 1), "O");
}

TEST_F(ControlBindingsTest, RefusesWhatCannotBeBoundAndResetsToDefaults) {
    ControlBindings& b = ControlBindings::get();
    for (const char* bad : {"key:Escape", "pad:Start", "mouse:X", "pad:LeftX", "key:Nope"})
        EXPECT_FALSE(b.bind("Vertical+", bad)) << bad;
    EXPECT_FALSE(b.bind("Nowhere+", "key:L"));
    EXPECT_FALSE(b.bind("None", "key:L"));
    EXPECT_TRUE(b.bind("Vertical+", "pad:LeftY-"));  // half a stick counts as a button
    EXPECT_FALSE(eng().store().getString(ControlBindings::kStoreKey).empty());
    b.resetToDefaults();
    EXPECT_FALSE(eng().store().hasKey(ControlBindings::kStoreKey));
    EXPECT_EQ(b.label("Vertical+", false), "W");
    EXPECT_TRUE(b.table() == bh::BindingTable::builtIn());
}

// Stored choices come back at the next start (the service reads them when first used); lines
// that do not read are dropped.
TEST_F(ControlBindingsTest, StoredChoicesAreReadAtStart) {
    eng().store().setString(ControlBindings::kStoreKey, "Hand- key key:Q\ngarbage\nHand+ pad pad:Guide\n");
    ControlBindings& b = ControlBindings::get();
    EXPECT_EQ(b.label("Hand-", false), "Q");
    EXPECT_EQ(b.label("Hand+", true), "Guide");
}

// The loading screen's tips name the keys as bound now.
TEST_F(ControlBindingsTest, TipsNameTheKeysAsBound) {
    EXPECT_EQ(bh::LoadingInfo::fillTip("Brake with {LeftShift}, {Nope} stays, {open", false), "Brake with Space, ? stays, {open");
    ControlBindings::get().bind("LeftShift", "key:B");
    EXPECT_EQ(bh::LoadingInfo::fillTip("Brake with {LeftShift}", false), "Brake with B");
    EXPECT_EQ(bh::LoadingInfo::fillTip("Brake with {LeftShift}", true), "Brake with L3");
}

}  // namespace
