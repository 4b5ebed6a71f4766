// The controls page of the settings: every action with the key and the controller button that work
// it. Picking a cell waits for the next key (or button) and binds it; two actions on one key are
// shown on both rows; one button brings the defaults back. The choices live in the binding table
// in force (ControlBindings), so the on-screen controls and the devices follow at once.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace bh {

/// One row: the action ("Bucket+" or a virtual key name), its name and its two cells.
struct ControlRow {
    std::string action;
    std::string name;
    Ref<Text> keyLabel, padLabel;
    /// Says which other action shares a key with this one.
    Ref<Text> note;
    static void describe(TypeBuilder<ControlRow>& t);
};

class ControlsScreen : public Component {
public:
    std::vector<ControlRow> rows;
    /// The line that says what is awaited, and the button that stops waiting.
    Ref<Text> status;
    Ref<SceneObject> cancelButton;

    void Open();
    void Close();
    /// Waits for the next key (CaptureKey) or controller button (CapturePad) for row `row`.
    void CaptureKey(int row);
    void CapturePad(int row);
    void CancelCapture();
    /// The content's bindings again.
    void ResetDefaults();
    /// Which row waits, -1 for none.
    int capturing() const { return row_; }

    void onUpdate() override;
    static void describe(TypeBuilder<ControlsScreen>& t);

private:
    void capture(int row, bool pad);
    void refresh();
    int row_ = -1;
    bool pad_ = false;
    uint64_t pressCount_ = 0;
};

}  // namespace bh
