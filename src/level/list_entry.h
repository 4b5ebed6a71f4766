// Bounds-checked reads of the scene's lists: an index the content does not cover is reported as a
// missing reference (the engine logs it and carries on) instead of reading past the list.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace bh {

/// Element `index` of `list`; throws MissingReference naming the list when there is none.
template <class T>
const T& listEntry(const std::vector<T>& list, int index, const char* listName) {
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        throw MissingReference(std::string(listName) + " has no entry " + std::to_string(index) + " (it has " +
                               std::to_string(list.size()) + ")");
    return list[static_cast<size_t>(index)];
}

/// Shows or hides a scene-set object; an unset one is logged, so the rest of the caller still runs.
inline void setShown(const Ref<SceneObject>& o, bool shown, const char* fieldName) {
    if (SceneObject* p = o.get()) p->setActive(shown);
    else logLine(std::string(fieldName) + " is not set; nothing to " + (shown ? "show" : "hide"));
}

}  // namespace bh
