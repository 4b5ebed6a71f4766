// Short notes that come and go by themselves ("+100 coins", "Opening the page in your browser"),
// and a coin that flies from the middle of the screen to the coin display when coins are earned.
// The kept reward manager's canvas carries one; it runs on unscaled time, so it also plays over a
// paused level.
#pragma once

#include <string>

#include "platform/engine.h"

namespace bh {

class Toast : public Component {
public:
    /// The note's box (shown while a note is up) and its text.
    Ref<SceneObject> box;
    Ref<Text> label;
    /// The flying coin and where it lands (reference units of its parent, the coin display's
    /// centre).
    Ref<UiRect> coin;
    Vec2 coinTarget{0, 0};
    /// Seconds a note stays up; seconds of the coin's flight.
    float showSeconds = 2.5f;
    float flightSeconds = 0.8f;

    /// Shows `message` on the first toast of the loaded scenes; false when there is none.
    static bool Show(const std::string& message, bool flyCoin = false);
    /// Shows `message` here (and the flying coin).
    void ShowMessage(const std::string& message, bool flyCoin);

    void onUpdate() override;
    static void describe(TypeBuilder<Toast>& t);

private:
    double shownAt_ = -1e9;
    double coinAt_ = -1e9;
};

}  // namespace bh
