// The next-step arrow: only the first step still to do shows its arrow, whatever order the steps are
// done in, and none shows once all are done.
#include "engine_test_support.h"
#include "level/next_marker.h"

namespace bhtest {
namespace {

class NextMarkerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Step B has no arrow entry and step C's arrow starts hidden; an unset step counts as done.
        scene("Level", R"([
          {"name": "Guide", "components": [{"type": "NextMarker",
              "steps": [null, "/Steps/A", "/Steps/B", "/Steps/C"],
              "arrows": ["/Arrows/Skip", "/Arrows/A", null, "/Arrows/C"]}]},
          {"name": "Steps", "children": [{"name": "A"}, {"name": "B"}, {"name": "C"}]},
          {"name": "Arrows", "children": [{"name": "Skip"}, {"name": "A"}, {"name": "C", "active": false}]}
        ])");
        boot();
        frames(1);
    }
    bool shown(const std::string& arrow) { return object("/Arrows/" + arrow).activeFlag(); }
    void done(const std::string& step) {
        object("/Steps/" + step).setActive(false);
        frames(1);
    }
};

TEST_F(NextMarkerTest, OnlyTheFirstStepLeftShowsItsArrow) {
    EXPECT_FALSE(shown("Skip"));
    EXPECT_TRUE(shown("A"));
    EXPECT_FALSE(shown("C"));
    // Done out of order: C first changes nothing; with A done, B is next and has no arrow to show.
    done("C");
    EXPECT_TRUE(shown("A"));
    done("A");
    EXPECT_FALSE(shown("A"));
    EXPECT_FALSE(shown("C"));
    // A step switched on again gets its arrow back.
    object("/Steps/C").setActive(true);
    done("B");
    EXPECT_TRUE(shown("C"));
    done("C");
    for (const char* a : {"Skip", "A", "C"}) EXPECT_FALSE(shown(a)) << a;
}

}  // namespace
}  // namespace bhtest
