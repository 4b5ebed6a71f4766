// The engine as the game sees it: scene objects, transforms, components and their calls, timed
// routines, time, scenes, finding objects, the registry, content assets, user-interface elements,
// audio sources, the log and random numbers.
//
// Game code includes this header (and the other src/platform/*.h) and nothing below src/platform/.
#pragma once

#include "platform/engine/animation.h"
#include "platform/engine/assets.h"
#include "platform/engine/audio.h"
#include "platform/engine/content.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/particles.h"
#include "platform/engine/physics.h"
#include "platform/engine/registry.h"
#include "platform/engine/render.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui.h"
#include "platform/engine/world.h"
