#include "menus/mode_selection.h"

namespace bh {

int ModeSelection::ModeSelect = 0;

void ModeSelection::describe(TypeBuilder<ModeSelection>& t) {
    t.staticField("ModeSelect", &ModeSelection::ModeSelect);
    t.field("NextScene", &ModeSelection::NextScene);
    t.onNewRun([] { ModeSelect = 0; });
}

}  // namespace bh
