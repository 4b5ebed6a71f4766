// The content check of the task mechanisms: unset references, missing children and tagged parts
// that lack what the mechanisms need are refused with the file and the object path.
#include <algorithm>

#include "engine_test_support.h"

namespace bhtest {
namespace {

// Nearly every object carries its own fault, so a message can be traced to one cause. The list is
// searched for the expected messages and its length is not checked, so further errors from the
// same objects do not fail the test.
TEST_F(EngineTest, TaskSetUpsAreCheckedWithFileAndObjectPath) {
    scene("Level", R"([
      {"name": "Item", "components": [{"type": "Plank_Trigger", "DropPlace": null, "Arrow": "/Arrow"}]},
      {"name": "Arrow"},
      {"name": "Block", "components": [{"type": "BlockDetection"}, {"type": "BoxVolume", "isTrigger": true}]},
      {"name": "Mound", "components": [{"type": "GravelDetectionMechanism", "Gravel": "/Arrow", "NextBlock": "/Arrow"},
          {"type": "BoxVolume", "isTrigger": true}]},
      {"name": "Truck", "components": [{"type": "TruckDetector", "LevelNum": 4}]},
      {"name": "Forks", "tag": "Lifter", "components": [{"type": "BoxVolume"}], "children": [{"name": "Plank"}]},
      {"name": "Body", "tag": "Tractor", "components": [{"type": "BoxVolume"}]},
      {"name": "Fine", "components": [{"type": "Plank_Trigger", "DropPlace": "/Arrow", "Arrow": "/Arrow"}]}
    ])");
    // The prefab lives in its own file, which shows that the check covers prefabs as well as
    // scenes and names the right file.
    prefab("Cone", R"({"name": "Cone", "tag": "Hurdel", "components": [{"type": "BoxVolume"}]})");
    const std::vector<std::string> errors = start().content().checkAll();
    const auto has = [&](const std::string& text) {
        // Compares whole messages, so a change of wording, path or punctuation fails here.
        return std::any_of(errors.begin(), errors.end(), [&](const std::string& e) { return e == text; });
    };
    const std::string file = "content/scenes/Level.json: ";
    EXPECT_TRUE(has(file + "/Item: Plank_Trigger: DropPlace is not set"));
    EXPECT_TRUE(has(file + "/Block: BlockDetection: the block has 0 children, 1 needed"));
    // /Arrow exists, so the reference resolves; what is refused is that its object lacks the
    // component the chain has to switch on.
    EXPECT_TRUE(has(file + "/Mound: GravelDetectionMechanism: NextBlock has no BoxVolume"));
    EXPECT_TRUE(has(file + "/Truck: TruckDetector: AnimCam is not set"));
    EXPECT_TRUE(has(file + "/Truck: TruckDetector: the dump point has no MeshRenderer"));
    EXPECT_TRUE(has(file + "/Forks: tagged \"Lifter\" but it has 1 children, 4 needed"));
    EXPECT_TRUE(has(file + "/Body: tagged \"Tractor\" but has no TaskManager"));
    EXPECT_TRUE(has("content/prefabs/Cone.json: /Cone: tagged \"Hurdel\" but it has no AnimationPlayer"));
    // Fine uses the same component as Item with both references set, which guards against errors
    // reported for a correct set-up.
    for (auto& e : errors) EXPECT_EQ(e.find("/Fine"), std::string::npos) << e;
}

}  // namespace
}  // namespace bhtest
