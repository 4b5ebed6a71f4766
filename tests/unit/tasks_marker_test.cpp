// The markers over a carrot chain: each arrow shows only while its carrot or ring is the next thing
// to do.
#include "tasks/digging_loading.h"
#include "tasks_fixture.h"

namespace bhtest {
namespace {

class TaskMarkerTest : public TaskTest {};

TEST_F(TaskMarkerTest, ArrowsFollowTheCarrotChain) {
    level(R"(
      {"name": "C1", "position": [0, 0, 0], "components": [{"type": "CarrotMechanism", "JawTooth": "/Grip/Tooth",
          "NextCarrot": "/C2", "NextRing": "/R2"}, {"type": "BoxVolume", "isTrigger": true, "size": [0.3, 0.3, 0.3]}]},
      {"name": "C2", "position": [0, 0, 10], "components": [{"type": "CarrotMechanism", "isLast": true,
          "JawTooth": "/Grip/Tooth"}, {"type": "BoxVolume", "isTrigger": true, "enabled": false, "size": [0.3, 0.3, 0.3]}]},
      {"name": "R1", "tag": "Ring", "position": [20, 0, 0], "components": [{"type": "MeshRenderer"},
          {"type": "BoxVolume", "isTrigger": true, "size": [2, 2, 2]}, {"type": "TweenAnimation", "kind": "Rotate", "to": [0, 90, 0]}]},
      {"name": "R2", "tag": "Ring", "active": false, "position": [20, 0, 10], "components": [{"type": "MeshRenderer"},
          {"type": "BoxVolume", "isTrigger": true, "size": [2, 2, 2]}, {"type": "TweenAnimation", "kind": "Rotate", "to": [0, 90, 0]}]},
      {"name": "Markers", "components": [
          {"type": "TaskMarker", "watched": "/C1", "marker": "/A1"}, {"type": "TaskMarker", "watched": "/C2", "marker": "/A2"},
          {"type": "TaskMarker", "watched": "/R1", "marker": "/AR1"}, {"type": "TaskMarker", "watched": "/R2", "marker": "/AR2"}]},
      {"name": "A1"}, {"name": "A2"}, {"name": "AR1"}, {"name": "AR2"})");
    frames(1);
    auto shown = [this] {
        return std::string(active("/A1") ? "1" : "-") + (active("/A2") ? "2" : "-") + (active("/AR1") ? "r" : "-") +
               (active("/AR2") ? "s" : "-");
    };
    auto& first = comp<bh::CarrotMechanism>("/C1");
    // At the start: the first carrot and its ring.
    EXPECT_EQ(shown(), "1-r-");
    // Gripped: the carrot's arrow goes, the ring's stays.
    touch("/Grip", 0, 0, 0);
    frames(1);
    EXPECT_EQ(shown(), "--r-");
    // Dropped into its ring: the next carrot and the next ring.
    touch("/Grip", 20, 0, 0);
    away("/Grip");
    frames(1);
    ASSERT_EQ(first.object().parent(), &object("/R1"));
    EXPECT_EQ(shown(), "-2-s");
    touch("/Grip", 0, 0, 10);
    frames(1);
    EXPECT_EQ(shown(), "---s");
}

}  // namespace
}  // namespace bhtest
