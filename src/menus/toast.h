// Short notes that come and go by themselves ("+100 coins", "Opening the page in your browser"),
// and a coin that flies from the middle of the screen to the coin display when coins are earned.
// The kept reward manager's canvas carries one. The note runs on unscaled time, so it also shows
// over a paused level; the coin is a copy of an inactive icon whose CoinsMove flies it to the coin
// display (in game time) and whose ObjectDestroy removes it afterwards.
#pragma once

#include <string>

#include "platform/engine.h"

namespace bh {

class Toast : public Component {
public:
    /// The note's box (shown while a note is up) and its text.
    Ref<SceneObject> box;
    Ref<Text> label;
    /// The inactive coin icon copied for each flight (copies are named "Coin", beside it).
    Ref<SceneObject> coin;
    /// Seconds a note stays up.
    float showSeconds = 2.5f;

    /// Shows `message` on the first toast of the loaded scenes; false when there is none.
    static bool Show(const std::string& message, bool flyCoin = false);
    /// Shows `message` here (and the flying coin).
    void ShowMessage(const std::string& message, bool flyCoin);

    void onUpdate() override;
    static void describe(TypeBuilder<Toast>& t);

private:
    double shownAt_ = -1e9;
};

}  // namespace bh
