// A trigger that runs bound operations when a tagged volume enters it: two mission targets that
// report to a target-counting director, the way a level tells it that a target is cleared.
#include "level/trigger_calls.h"
#include "tasks_fixture.h"

namespace bhtest {
namespace {

class TriggerCallsTest : public TaskTest {
protected:
    /// Two targets tagged "Soldier", each reporting a "Bucket" entry to the director once (unless
    /// `once` is false), hiding its marker and showing its "Done" sign.
    void load(bool once = true) {
        std::string targets;
        for (int i = 0; i < 2; ++i) {
            const std::string n = std::to_string(i);
            targets += R"({"name": "Target)" + n + R"(", "tag": "Soldier", "position": [)" + std::to_string(i * 10) +
                       R"(, 0, 0], "components": [{"type": "BoxVolume", "isTrigger": true, "size": [2, 2, 2]},
                 {"type": "TriggerCalls", "tag": "Bucket", "once": )" + (once ? "true" : "false") +
                       R"(, "hide": ["/Target)" + n + R"(/Marker"], "show": ["/Target)" + n + R"(/Done"],
                  "calls": [{"target": "/Director", "type": "MissionAI", "op": "MissionDone"}]}],
               "children": [{"name": "Marker"}, {"name": "Done", "active": false}]},)";
        }
        level(targets + R"({"name": "Director", "components": [{"type": "MissionAI", "mission": "Mission6"}]})");
    }
};

TEST_F(TriggerCallsTest, EachTargetCountsOnceAndTheLastCompletesTheMission) {
    load();
    touch("/Loader", 0, 0, 0);
    EXPECT_FALSE(active("/Target0/Marker"));
    EXPECT_TRUE(active("/Target0/Done"));
    EXPECT_TRUE(active("/Target1/Marker"));
    away("/Loader");
    touch("/Loader", 0, 0, 0);  // the same target again counts nothing
    away("/Loader");
    seconds(1);
    EXPECT_FALSE(completed());
    touch("/Loader", 10, 0, 0);
    EXPECT_FALSE(active("/Target1/Marker"));
    seconds(0.5);
    EXPECT_TRUE(completed());
}

TEST_F(TriggerCallsTest, OtherTagsDoNotSetItOff) {
    load();
    touch("/Forks", 0, 0, 0);
    touch("/Car", 10, 0, 0);
    seconds(1);
    EXPECT_TRUE(active("/Target0/Marker"));
    EXPECT_TRUE(active("/Target1/Marker"));
    EXPECT_FALSE(comp<bh::TriggerCalls>("/Target0").fired);
    EXPECT_FALSE(completed());
}

TEST_F(TriggerCallsTest, WithoutOnceEveryEntryRunsTheCalls) {
    load(false);
    touch("/Loader", 0, 0, 0);
    away("/Loader");
    touch("/Loader", 0, 0, 0);
    seconds(0.5);
    EXPECT_TRUE(completed());
}

}  // namespace
}  // namespace bhtest
