// The first level's tutorial: nine messages shown one at a time; each step operation, bound to the
// control that the step teaches, hides its message and shows the next one a second later. After the
// ninth step the mission director is told that the mission is done.
#pragma once

#include <vector>

#include "platform/engine.h"

namespace bh {

class Tutorial : public Component {
public:
    static constexpr int kSteps = 9;
    /// The nine messages, in step order.
    std::vector<Ref<SceneObject>> tutorials;
    /// Steps done, 0 to 9.
    int count = 0;

    void CharacterMove();
    void CharacterRotate();
    void PickUpCar();
    void GunAimSet();
    void ShootFire();
    void PlayerHealth();
    void MissionHelp();
    void MissionKey();
    void Radar();

    void onStart() override;
    static void describe(TypeBuilder<Tutorial>& t);

private:
    /// Step `k`: acts only in level 1 and only when `k` steps are done.
    void step(int k);
    Routine WaitNextMessage(int t);
};

}  // namespace bh
