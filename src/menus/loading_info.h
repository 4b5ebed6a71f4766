// What the loading screen tells the player while the level loads: the level's number, its task in
// one line (the level scene's briefing of that level), a control tip with the player's own keys,
// and a bar that fills over the wait.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace bh {

class LoadingInfo : public Component {
public:
    Ref<Text> levelText, taskText, tipText;
    /// A filled image: its fill amount follows the wait.
    Ref<Image> progress;
    /// The wait of the loading screen, seconds.
    float seconds = 9.5f;
    /// The scene whose level set-up holds the briefings.
    std::string levelScene = "GamePlay";
    /// Tips; "{ACTION}" names the key of an action as bound now ("{Vertical+}", "{LeftShift}").
    std::vector<std::string> tips;

    /// A tip with its actions replaced by the keys (or controller buttons) that work them.
    static std::string fillTip(const std::string& tip, bool pad);

    void onStart() override;
    void onUpdate() override;
    static void describe(TypeBuilder<LoadingInfo>& t);

private:
    double startedAt_ = 0;
};

}  // namespace bh
