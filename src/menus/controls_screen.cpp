/*
 * Runs the controls page as a small state machine: row_ is the row that waits for a press, or -1,
 * pad_ says which of its two cells waits, and pressCount_ marks the last press already looked at.
 * The operations start and stop the waiting, and onUpdate() turns a new press into a binding.
 * refresh() redraws the rows, the status line and the cancel button from that state and from
 * ControlBindings, so it must follow any change to either while the page is open.
 */
#include "menus/controls_screen.h"

#include "platform/touch_input.h"

namespace bh {

namespace {

const Color kNormal{1, 1, 1, 1};
const Color kConflict{1, 0.45f, 0.35f, 1};

void setText(const Ref<Text>& t, const std::string& s, const Color& c = kNormal) {
    if (Text* text = t.get()) {
        text->text = s;
        text->color = c;
    }
}

}  // namespace

void ControlRow::describe(TypeBuilder<ControlRow>& t) {
    t.field("action", &ControlRow::action);
    t.field("name", &ControlRow::name);
    t.field("keyLabel", &ControlRow::keyLabel);
    t.field("padLabel", &ControlRow::padLabel);
    t.field("note", &ControlRow::note);
}

void ControlsScreen::Open() {
    object().setActive(true);
    row_ = -1;
    refresh();
}

void ControlsScreen::Close() {
    row_ = -1;
    object().setActive(false);
}

void ControlsScreen::CaptureKey(int row) { capture(row, false); }
void ControlsScreen::CapturePad(int row) { capture(row, true); }

// A row outside the list is ignored and leaves a wait in progress as it was. A valid one replaces
// that wait, so the player can go from cell to cell without cancelling.
void ControlsScreen::capture(int row, bool pad) {
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    row_ = row;
    pad_ = pad;
    pressCount_ = input().pressCount();  // only a press from now on counts
    refresh();
}

void ControlsScreen::CancelCapture() {
    row_ = -1;
    refresh();
}

void ControlsScreen::ResetDefaults() {
    ControlBindings::get().resetToDefaults();
    row_ = -1;
    refresh();
}

void ControlsScreen::onUpdate() {
    if (row_ < 0) return;
    const Input& in = input();
    if (in.pressCount() == pressCount_) return;
    // Stored before the press is judged, so a press that is turned down below is looked at once
    // and not again on every frame.
    pressCount_ = in.pressCount();
    const std::string& pressed = in.lastPress();
    // A key while a controller button is awaited (or the other way round) is not for this cell;
    // Escape and Start stay the way back (the cancel button takes Escape).
    if (pressed.rfind(pad_ ? "pad:" : "key:", 0) != 0) return;
    // When bind() refuses the press the row goes on waiting, and the next press gets its turn.
    if (!ControlBindings::get().bind(rows[static_cast<size_t>(row_)].action, pressed)) return;
    row_ = -1;
    refresh();
}

// Reads all labels first, because each row is compared with every other one.
void ControlsScreen::refresh() {
    const ControlBindings& b = ControlBindings::get();
    std::vector<std::string> keys, pads;
    for (const ControlRow& r : rows) {
        keys.push_back(b.label(r.action, false));
        pads.push_back(b.label(r.action, true));
    }
    // Rows that share a key or button with another row name it.
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string also;
        bool keyShared = false, padShared = false;
        for (size_t j = 0; j < rows.size(); ++j) {
            if (i == j) continue;
            // Empty labels are left out, or all actions without a key would be marked as sharing
            // one.
            const bool k = !keys[i].empty() && keys[i] == keys[j];
            const bool p = !pads[i].empty() && pads[i] == pads[j];
            if (k || p) {
                keyShared = keyShared || k;
                padShared = padShared || p;
                // Only the first match is named: with rows 0, 1 and 2 on one key, row 0 names row
                // 1, and rows 1 and 2 name row 0. The loop goes on, since a later row may share
                // the other cell.
                if (also.empty()) also = "also " + rows[j].name;
            }
        }
        const ControlRow& r = rows[i];
        const bool waiting = static_cast<int>(i) == row_;
        // The awaited cell shows dots in place of its label, but it keeps the conflict color while
        // the old binding is shared.
        setText(r.keyLabel, waiting && !pad_ ? "..." : keys[i].empty() ? "-" : keys[i], keyShared ? kConflict : kNormal);
        setText(r.padLabel, waiting && pad_ ? "..." : pads[i].empty() ? "-" : pads[i], padShared ? kConflict : kNormal);
        setText(r.note, also, kConflict);
    }
    if (row_ >= 0)
        setText(status, std::string(pad_ ? "Press a controller button for " : "Press a key for ") +
                            rows[static_cast<size_t>(row_)].name);
    else
        setText(status, "Pick a key or a button to change it");
    if (SceneObject* c = cancelButton.get()) c->setActive(row_ >= 0);
}

void ControlsScreen::describe(TypeBuilder<ControlsScreen>& t) {
    t.field("rows", &ControlsScreen::rows);
    t.field("status", &ControlsScreen::status);
    t.field("cancelButton", &ControlsScreen::cancelButton);
    t.op("Open", &ControlsScreen::Open);
    t.op("Close", &ControlsScreen::Close);
    t.op("CaptureKey", &ControlsScreen::CaptureKey);
    t.op("CapturePad", &ControlsScreen::CapturePad);
    t.op("CancelCapture", &ControlsScreen::CancelCapture);
    t.op("ResetDefaults", &ControlsScreen::ResetDefaults);
}

}  // namespace bh
