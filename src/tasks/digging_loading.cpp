/*
 * Turns tools touching task objects into steps of a level: a handler checks the tag, its progress
 * flags and ready(), then changes the scene, and a tween's end or a timed routine leads on to the
 * next step or to completeLevel(). The heap and the dump point share state: the heap sets
 * isDigged, the dump point clears it and counts the arrived load in the heap's digTimes. Mounds,
 * blocks and carrots form chains, where a finished link enables the box of the next. A struck
 * piece moves itself out of its parent, and the counter sees the child count fall.
 */
#include "tasks/digging_loading.h"

#include <algorithm>

#include "platform/tween.h"

namespace bh {

namespace {

/// The digging bucket's pivot: the grandparent of the "Digger" volume's object.
SceneObject* diggerPivot(const Volume& digger) {
    // Either level may be missing; the result is then null, and both callers refuse before they
    // have changed anything.
    SceneObject* parent = digger.object().parent();
    return parent ? parent->parent() : nullptr;
}

/// The object a link of a chain opens next must have a box volume (and, for blocks, its marker).
void needsNextLink(SetupProblems& p, const Ref<SceneObject>& next, const char* field, size_t children) {
    // Mounds and carrots pass 0 children. Blocks pass 2, because child(0) and child(1) are indexed
    // without a test when a block is gripped or opened.
    p.require(next, field);
    p.part<BoxVolume>(next.get(), field, "BoxVolume");
    p.children(next.get(), children, field);
}

// Does nothing on an object without a BoxVolume.
void enableBox(SceneObject& o, bool on) {
    if (auto* box = o.getComponent<BoxVolume>()) box->setEnabled(on);
}

}  // namespace

// ---- DiggingMechanism ----

void DiggingMechanism::checkSetup(SetupProblems& p) const {
    p.require(DigDust, "DigDust");
    p.require(HandGravel, "HandGravel");
}

// Takes the starting height once. Later digs lower this stored target instead of reading the live
// position, so a heap still sinking ends a full yDec below its previous target.
void DiggingMechanism::onCreate() { Curpos = transform().localPosition(); }

void DiggingMechanism::onTriggerEnter(Volume& other) {
    // isDigged stays true until TruckDetector dumps the load, so entering the heap again with a
    // full bucket changes nothing.
    if (!tagged(other, "Digger") || isDigged || !ready()) return;
    SceneObject* pivot = diggerPivot(other);
    if (!pivot) return void(refuse("the \"Digger\" volume has no grandparent to turn"));
    isDigged = true;
    DigDust->setActive(true);
    HandGravel->setActive(true);
    // The reference is tested again at the end of the turn because the dust object may be gone by
    // then.
    tweens::rotateLocal(*pivot, Vec3(16, 0, 0), 2).onComplete([this] {
        if (DigDust) DigDust->setActive(false);
    }, this);
    // With a start height of 1 and yDec 0.2, the first dig aims at 0.8 and the second at 0.6.
    Curpos.y -= yDec;
    tweens::moveLocal(object(), Curpos, 2);
}

void DiggingMechanism::describe(TypeBuilder<DiggingMechanism>& t) {
    // The range starts at 0 because yDec is subtracted: a negative value would raise the heap.
    t.field("yDec", &DiggingMechanism::yDec).range(0, 1e4);
    t.field("Curpos", &DiggingMechanism::Curpos);
    t.field("DigDust", &DiggingMechanism::DigDust);
    t.field("HandGravel", &DiggingMechanism::HandGravel);
    t.field("digTimes", &DiggingMechanism::digTimes).range(0, 1e6);
    t.field("isDigged", &DiggingMechanism::isDigged);
}

// ---- TruckDetector ----

void TruckDetector::checkSetup(SetupProblems& p) const {
    p.require(ThrowDust, "ThrowDust");
    p.require(HandGravel, "HandGravel");
    p.require(GravelToDig, "GravelToDig");
    // onTriggerEnter uses this component without a null test.
    p.part<DiggingMechanism>(GravelToDig.get(), "GravelToDig", "DiggingMechanism");
    p.require(TruckGravel, "TruckGravel");
    p.require(Tractor, "Tractor");
    // Looked up only when Tractor is set, so an empty field is not also reported as a missing
    // body.
    if (Tractor && !tractorBody()) p.add("Tractor has no RigidBody");
    // Only the level 4 finish in CompleteThrowing uses these two, so other levels may leave them
    // empty.
    if (LevelNum == 4) {
        p.require(AnimCam, "AnimCam");
        p.require(Ring, "Ring");
    }
    p.part<MeshRenderer>(&object(), "the dump point", "MeshRenderer");
}

// Searches upwards from Tractor, so the field may name a part below the object that carries the
// body.
RigidBody* TruckDetector::tractorBody() const {
    SceneObject* t = Tractor.get();
    return t ? t->findComponentAbove<RigidBody>() : nullptr;
}

void TruckDetector::onTriggerEnter(Volume& other) {
    if (!tagged(other, "Digger") || !ready()) return;
    // Kept as a Ref because the tween callback and the routine use the heap after a delay, when it
    // has to be tested again.
    Ref<DiggingMechanism> heap(GravelToDig->getComponent<DiggingMechanism>());
    if (!heap->isDigged) return;
    SceneObject* pivot = diggerPivot(other);
    if (!pivot) return void(refuse("the \"Digger\" volume has no grandparent to turn"));
    // Holds the vehicle still through the turn and the first wait; CompleteThrowing releases it.
    tractorBody()->constraints = Freeze::All;
    // Cleared before the turn starts, not after it, so a second "Digger" entry during the turn
    // finds no load and cannot dump the same one twice.
    heap->isDigged = false;
    // The load changes place only when the bucket has finished turning: the gravel in the bucket
    // disappears and the gravel in the truck starts to rise.
    tweens::rotateLocal(*pivot, Vec3(181, 0, 0), 2).onComplete([this, heap] {
        if (!ready()) return;
        ThrowDust->setActive(true);
        HandGravel->setActive(false);
        object().getComponent<MeshRenderer>()->setEnabled(false);
        // The rise is relative to the current height, so loads pile up: from 1 the first ends at
        // 1.666 and a later one, started from there, at 2.332.
        tweens::moveLocalY(*TruckGravel, TruckGravel->transform().localPosition().y + 0.666f, 2);
        startRoutine(CompleteThrowing(heap));
    }, this);
}

// The heap is passed by value so that the coroutine keeps its own copy across the waits; a
// reference to the caller's variable could dangle after the first one.
Routine TruckDetector::CompleteThrowing(Ref<DiggingMechanism> heap) {
    co_await wait(2);
    if (!ready() || !heap) co_return;
    ThrowDust->setActive(false);
    // The count lives on the heap, so dump points that name the same heap share it and only one of
    // them sees the value 1.
    heap->digTimes += 1;
    tractorBody()->constraints = Freeze::None;
    if (heap->digTimes != 1) co_return;  // only the first load that arrives ends the level
    // Level 4 completes after waits of 2 + 2 + 2 = 6, other levels after 2 + 2 = 4. AnimCam and
    // GravelToDig are tested again because they are used after another wait.
    if (LevelNum == 4) {
        Ring->setActive(false);
        co_await wait(2);
        if (AnimCam) AnimCam->setActive(true);
        if (GravelToDig) GravelToDig->setActive(false);
    }
    co_await wait(2);
    completeLevel();
}

void TruckDetector::describe(TypeBuilder<TruckDetector>& t) {
    t.field("ThrowDust", &TruckDetector::ThrowDust);
    t.field("HandGravel", &TruckDetector::HandGravel);
    t.field("GravelToDig", &TruckDetector::GravelToDig);
    t.field("TruckGravel", &TruckDetector::TruckGravel);
    t.field("AnimCam", &TruckDetector::AnimCam);
    t.field("Tractor", &TruckDetector::Tractor);
    t.field("Ring", &TruckDetector::Ring);
    t.field("LevelNum", &TruckDetector::LevelNum);
}

// ---- GravelDetectionMechanism ----

void GravelDetectionMechanism::checkSetup(SetupProblems& p) const {
    p.require(Gravel, "Gravel");
    p.part<BoxVolume>(&object(), "the mound", "BoxVolume");
    // The last mound never touches NextBlock, so the field may stay empty there.
    if (!isLast) needsNextLink(p, NextBlock, "NextBlock", 0);
}

void GravelDetectionMechanism::onTriggerEnter(Volume& other) {
    if (!tagged(other, "Bucket") || !ready()) return;
    // If the bucket leaves during the shrink, the exit takes the count from 1 to 0 and opens the
    // next mound, and the tween's end only closes this box. If it stays, the tween's end takes the
    // count from 1 to 0 itself. Either way one visit advances the chain once.
    ++bucketsInside_;
    Gravel->setActive(true);
    tweens::scaleLocal(object(), scale, 2).onComplete([this] {
        // Switching the volume off ends the overlap without an exit: a bucket still inside has
        // left as far as the task goes, or the chain would stop here for good.
        if (bucketsInside_ > 0) bucketLeft();
        enableBox(object(), false);
    }, this);
}

void GravelDetectionMechanism::onTriggerExit(Volume& other) {
    if (!tagged(other, "Bucket") || !ready()) return;
    bucketLeft();
}

void GravelDetectionMechanism::bucketLeft() {
    // An exit without a counted entry must not give -1: the next entry would then only reach 0,
    // and the tween's end would take the bucket for gone.
    bucketsInside_ = std::max(0, bucketsInside_ - 1);
    Gravel->setActive(false);
    if (isLast) startRoutine(CompleteMyLevel());
    else enableBox(*NextBlock, true);
}

Routine GravelDetectionMechanism::CompleteMyLevel() {
    co_await wait(2);
    completeLevel();
}

void GravelDetectionMechanism::describe(TypeBuilder<GravelDetectionMechanism>& t) {
    t.field("scale", &GravelDetectionMechanism::scale).range(-1e4, 1e4);
    t.field("Gravel", &GravelDetectionMechanism::Gravel);
    t.field("NextBlock", &GravelDetectionMechanism::NextBlock);
    t.field("isLast", &GravelDetectionMechanism::isLast);
}

// ---- JawDetectionMechanism ----

void JawDetectionMechanism::checkSetup(SetupProblems& p) const {
    p.require(JawTooth, "JawTooth");
    p.part<MeshRenderer>(&object(), "the block", "MeshRenderer");
    // child(0) is shown in place of the block's own mesh while it is carried; child(1) is the
    // marker, hidden on gripping and shown by settled() of the block before.
    p.children(&object(), 2, "the block");
    if (!isLast) {
        needsNextLink(p, nextBlock, "nextBlock", 2);
        p.require(NextDetector, "NextDetector");
    }
}

// A block already set in the truck stays there: a later truck point switched on around it must not
// take it again, or that point would be used up and the chain could not go on.
void JawDetectionMechanism::onTriggerEnter(Volume& other) {
    const bool jaw = tagged(other, "Jaw");
    const bool truck = tagged(other, "TruckPoint");
    // isPicked stays true after placing, so placed_ is what separates a block in the jaw from one
    // already in the truck.
    if ((!jaw && !truck) || placed_ || !ready()) return;
    if (jaw && !isPicked) {
        SceneObject* hold = other.object().parent();
        if (!hold) return void(refuse("the \"Jaw\" volume has no parent to hold the block"));
        isPicked = true;
        object().child(1)->setActive(false);
        object().getComponent<MeshRenderer>()->setEnabled(false);
        object().child(0)->setActive(true);
        // JLoc and JRot are local to the new parent, so the block must change parent before the
        // tweens start.
        object().setParent(hold, true);
        tweens::rotateLocal(*JawTooth, Vec3(41.3f, 0, 0), 1);
        tweens::moveLocal(object(), JLoc, 2);
        tweens::rotateLocal(object(), JRot, 2);
    }
    // A truck point reached by a block that has not been gripped is ignored and stays available.
    if (truck && isPicked) {
        SceneObject& point = other.object();
        auto* look = point.getComponent<MeshRenderer>();
        auto* box = point.getComponent<BoxVolume>();
        // Both parts are looked up before anything changes, so a refusal leaves the block in the
        // jaw and the point unused.
        if (!look || !box) return void(refuse("the truck point has no MeshRenderer or no BoxVolume"));
        placed_ = true;
        // Hides the point and closes its volume, so each point takes one block.
        look->setEnabled(false);
        box->setEnabled(false);
        object().setParent(&point, true);
        tweens::moveLocal(object(), TLoc, 1);
        // The move and the turn both last 1, so settled() hangs on one of them; on both it would
        // run twice.
        tweens::rotateLocal(object(), TRot, 1).onComplete([this] { settled(); }, this);
    }
}

// Opens the jaw from 41.3 to 4, then hands over. The next block's box is enabled only now, so the
// jaw does not have to deal with it while this block is still moving into place.
void JawDetectionMechanism::settled() {
    if (!ready()) return;
    tweens::rotateLocal(*JawTooth, Vec3(4, 0, 0), 1);
    if (isLast) {
        completeLevel();
        return;
    }
    enableBox(*nextBlock, true);
    nextBlock->child(1)->setActive(true);
    NextDetector->setActive(true);
}

void JawDetectionMechanism::describe(TypeBuilder<JawDetectionMechanism>& t) {
    t.field("JLoc", &JawDetectionMechanism::JLoc);
    t.field("JRot", &JawDetectionMechanism::JRot);
    t.field("TLoc", &JawDetectionMechanism::TLoc);
    t.field("TRot", &JawDetectionMechanism::TRot);
    t.field("JawTooth", &JawDetectionMechanism::JawTooth);
    t.field("nextBlock", &JawDetectionMechanism::nextBlock);
    t.field("NextDetector", &JawDetectionMechanism::NextDetector);
    t.field("isPicked", &JawDetectionMechanism::isPicked);
    t.field("isLast", &JawDetectionMechanism::isLast);
}

// ---- CarrotMechanism ----

void CarrotMechanism::checkSetup(SetupProblems& p) const {
    p.require(JawTooth, "JawTooth");
    if (!isLast) {
        needsNextLink(p, NextCarrot, "NextCarrot", 0);
        p.require(NextRing, "NextRing");
    }
}

void CarrotMechanism::onTriggerEnter(Volume& other) {
    // isPicked is never cleared here, so a carrot is gripped once.
    if (!tagged(other, "Jaw") || isPicked || !ready()) return;
    SceneObject* hold = other.object().parent();
    if (!hold) return void(refuse("the \"Jaw\" volume has no parent to hold the carrot"));
    isPicked = true;
    // The parent changes first because JLoc is measured in the jaw parent's space.
    object().setParent(hold, true);
    tweens::moveLocal(object(), JLoc, 1);
    tweens::rotateLocal(*JawTooth, Vec3(24.46f, 0, 0), 1);
}

// A carrot already in its ring stays there when it leaves another ring's volume.
void CarrotMechanism::onTriggerExit(Volume& other) {
    // The drop happens when a gripped carrot leaves the ring's volume, not when it enters. A
    // carrot not yet gripped is ignored.
    if (!tagged(other, "Ring") || !isPicked || placed_ || !ready()) return;
    SceneObject& ring = other.object();
    auto* look = ring.getComponent<MeshRenderer>();
    auto* box = ring.getComponent<BoxVolume>();
    if (!look || !box) return void(refuse("the ring has no MeshRenderer or no BoxVolume"));
    // The ring stops its own motion for good.
    if (auto* motion = ring.getComponent<TweenAnimation>()) {
        motion->kill();
        motion->setEnabled(false);
        engine().destroy(*motion);
    }
    placed_ = true;
    look->setEnabled(false);
    box->setEnabled(false);
    object().setParent(&ring, true);
    tweens::moveLocal(object(), RLoc, 1);
    tweens::rotateLocal(object(), RRot, 0.5f);
    tweens::rotateLocal(*JawTooth, Vec3(-0.82f, 0, 0), 1);
    if (isLast) {
        startRoutine(COmpleteMyLevel());
        return;
    }
    // Unlike the blocks, the next carrot opens at once, while this one is still moving into its
    // ring. Only the last carrot waits, and its 3 outlasts the tweens of at most 1.
    enableBox(*NextCarrot, true);
    NextRing->setActive(true);
}

Routine CarrotMechanism::COmpleteMyLevel() {
    co_await wait(3);
    completeLevel();
}

void CarrotMechanism::describe(TypeBuilder<CarrotMechanism>& t) {
    t.field("isPicked", &CarrotMechanism::isPicked);
    t.field("isLast", &CarrotMechanism::isLast);
    t.field("RLoc", &CarrotMechanism::RLoc);
    t.field("RRot", &CarrotMechanism::RRot);
    t.field("JLoc", &CarrotMechanism::JLoc);
    t.field("JawTooth", &CarrotMechanism::JawTooth);
    t.field("NextCarrot", &CarrotMechanism::NextCarrot);
    t.field("NextRing", &CarrotMechanism::NextRing);
}

// ---- ChildCounter ----

void ChildCounter::checkSetup(SetupProblems& p) const {
    p.require(AnimCam, "AnimCam");
    p.require(Breakable, "Breakable");
    p.require(ring, "ring");
}

void ChildCounter::onUpdate() {
    if (isComplete || !ready()) return;
    // With a threshold of 3, four children keep waiting and three complete the level. The
    // comparison is signed, so a negative threshold is never reached instead of turning into a
    // huge number.
    if (static_cast<int64_t>(Breakable->childCount()) > minNumOfChildToWin) return;
    // Set before the routine starts, so later frames do not start it again.
    isComplete = true;
    ring->setActive(false);
    AnimCam->setActive(true);
    startRoutine(CompleteLevel());
}

Routine ChildCounter::CompleteLevel() {
    co_await wait(2);
    completeLevel();
    co_await wait(2);
    // The camera stays on for 2 after completion and is tested again because of the waits.
    if (AnimCam) AnimCam->setActive(false);
}

void ChildCounter::describe(TypeBuilder<ChildCounter>& t) {
    t.field("isComplete", &ChildCounter::isComplete);
    t.field("minNumOfChildToWin", &ChildCounter::minNumOfChildToWin).range(0, 1e6);
    t.field("AnimCam", &ChildCounter::AnimCam);
    t.field("Breakable", &ChildCounter::Breakable);
    t.field("ring", &ChildCounter::ring);
}

// ---- BreakOffPiece ----

void BreakOffPiece::checkSetup(SetupProblems& p) const {
    if (!object().getComponent<Volume>()) p.add("the piece has no volume");
    if (!object().parent()) p.add("the piece has no breakable object above it");
    // Written as a negation so that NaN is reported as well as zero and negative values.
    if (!(mass > 0)) p.add("mass must be above 0");
}

// Compares whole tags; with an empty list no tool breaks the piece.
bool BreakOffPiece::isTool(const Volume& v) const {
    return std::find(toolTags.begin(), toolTags.end(), v.object().tag()) != toolTags.end();
}

void BreakOffPiece::onTriggerEnter(Volume& other) {
    if (broken_ || !isTool(other) || !ready()) return;
    if (breakSpeed <= 0) return breakOff(other.object().transform().position());
    // One tool is timed at a time: a second one coming in replaces the first and restarts the
    // clock.
    tool_ = &other.object();
    toolStart_ = tool_->transform().position();
    toolTime_ = 0;
}

void BreakOffPiece::onTriggerExit(Volume& other) {
    // Another tool leaving does not stop the timing of the current one.
    if (tool_.get() == &other.object()) tool_.reset();
}

void BreakOffPiece::onCollisionEnter(const Collision& c) {
    if (broken_ || !c.other || !isTool(*c.other) || !ready()) return;
    // A collision brings its own relative velocity, so it is judged at once, without the timing
    // that overlaps need.
    if (glm::length(c.relativeVelocity) >= breakSpeed) breakOff(c.other->object().transform().position());
}

// A tool that came in is timed over a few frames: a swing or a push through the piece breaks it,
// a tool resting against it does not.
void BreakOffPiece::onUpdate() {
    SceneObject* tool = tool_.get();
    if (broken_ || !tool) return;
    toolTime_ += engine().deltaTime();
    // The minimum time keeps a single short frame from deciding, and keeps the division below away
    // from zero.
    if (toolTime_ < 0.05f) return;
    const Vec3 now = tool->transform().position();
    // Speed is the straight distance over the time: 0.06 in 0.05 gives 1.2 and breaks at a
    // breakSpeed of 1, while 0.01 gives 0.2 and does not. The kick is measured from where the tool
    // came in, because by now it may have passed to the far side.
    if (glm::length(now - toolStart_) / toolTime_ >= breakSpeed) return breakOff(toolStart_);
    // Starts a new measurement, so a long rest does not water down the average of a later push.
    if (toolTime_ >= 0.25f) {
        toolStart_ = now;
        toolTime_ = 0;
    }
}

void BreakOffPiece::breakOff(const Vec3& from) {
    broken_ = true;
    tool_.reset();
    SceneObject* breakable = object().parent();
    // Moves the piece up beside the breakable object, or to no parent if there is none above. This
    // lowers the child count that ChildCounter reads.
    object().setParent(breakable ? breakable->parent() : nullptr, true);
    RigidBody* body = object().getComponent<RigidBody>();
    if (!body) body = object().addComponent<RigidBody>();
    body->mass = mass;
    body->isKinematic = false;
    body->setEnabled(true);
    Vec3 away = transform().position() - from;
    // Only the horizontal direction counts. An offset of (3, 0, 4) with kick 1.5 gives (0.9, 0,
    // 1.2) plus 0.75 upwards; a tool straight above or below leaves no direction, so +Z is used.
    away.y = 0;
    const float len = glm::length(away);
    body->setVelocity((len > 1e-4f ? away / len : Vec3(0, 0, 1)) * kick + Vec3(0, kick * 0.5f, 0));
}

void BreakOffPiece::describe(TypeBuilder<BreakOffPiece>& t) {
    t.field("toolTags", &BreakOffPiece::toolTags);
    t.field("breakSpeed", &BreakOffPiece::breakSpeed).range(0, 1000);
    t.field("mass", &BreakOffPiece::mass).range(0, 1e7);
    t.field("kick", &BreakOffPiece::kick).range(0, 1000);
}

}  // namespace bh
