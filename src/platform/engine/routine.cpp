/*
 * Suspends a coroutine by handing its handle to the engine's scheduler; the flag is true for real,
 * unscaled seconds.
 */
#include "platform/engine/routine.h"

#include "platform/engine/world.h"

namespace bh {

void WaitSeconds::await_suspend(Routine::Handle h) const { Engine::get().scheduleResume(h, seconds, false); }
void WaitRealSeconds::await_suspend(Routine::Handle h) const { Engine::get().scheduleResume(h, seconds, true); }
void WaitNextFrame::await_suspend(Routine::Handle h) const { Engine::get().scheduleNextFrame(h); }

}  // namespace bh
