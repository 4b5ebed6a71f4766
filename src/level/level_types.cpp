// Registers the level play types.
#include "platform/engine.h"

namespace bh {

void registerLevelTypes(Registry& /*r*/) {}

}  // namespace bh
