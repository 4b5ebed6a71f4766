/*
 * Pays for coins the vehicle drives through and runs small timed effects. CoinsCollect changes the
 * stored balance and starts a routine that later brings the coin back. CoinsMove splits its work:
 * TimeDelay sets `check`, onUpdate flies the icon while it is set, and arrival clears it and
 * starts ScaleTimeDelay. The other components play a sound, spin or remove their object.
 */
#include "tasks/coins.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "app/preferences.h"
#include "menus/rewarded_manager.h"
#include "platform/tween.h"

namespace bh {

namespace {
constexpr int kCoinValue = 10;
constexpr double kEffectSeconds = 1.5;
constexpr double kRespawnSeconds = 15;
}  // namespace

// ---- CoinsCollect ----

void CoinsCollect::checkSetup(SetupProblems& p) const { p.require(colletParticle, "colletParticle"); }

void CoinsCollect::onTriggerEnter(Volume& other) {
    if (!tagged(other, "Coins") || !ready()) return;
    Ref<SceneObject> coin(&other.object());
    colletParticle->setActive(true);
    coin->setActive(false);
    Preferences& profile = Preferences::Instance();
    // A balance at the top of the range stays there instead of wrapping negative.
    const int64_t cash = std::min<int64_t>(int64_t(profile.Cash()) + kCoinValue, INT_MAX);
    // The sum is made in 64 bits: 2147483640 plus 10 gives 2147483650 without overflow and is cut
    // to 2147483647, so this cast fits.
    profile.setCash(static_cast<int>(cash));
    if (RewardedManager* rewards = RewardedManager::Instance(); rewards && rewards->cashText)
        rewards->cashText->text = std::to_string(profile.Cash());
    else
        logLine("No coin display: the balance on screen is not refreshed");
    // Runs on this component, not on the coin, which is inactive until Respawn shows it again.
    startRoutine(Respawn(coin));
}

Routine CoinsCollect::Respawn(Ref<SceneObject> coin) {
    co_await wait(kEffectSeconds);
    // Both references are tested after their waits, since either object may be gone by then.
    if (colletParticle) colletParticle->setActive(false);
    co_await wait(kRespawnSeconds);
    if (coin) coin->setActive(true);
}

void CoinsCollect::describe(TypeBuilder<CoinsCollect>& t) { t.field("colletParticle", &CoinsCollect::colletParticle); }

// ---- CoinsMove ----

void CoinsMove::checkSetup(SetupProblems& p) const {
    p.require(target, "target");
    p.part<Image>(&object(), "its object", "Image");
    p.part<AudioSource>(&object(), "its object", "AudioSource");
}

void CoinsMove::showImage(bool shown) {
    if (Image* img = object().getComponent<Image>()) img->setEnabled(shown);
}

void CoinsMove::onCreate() {
    if (!ready()) return;
    showImage(false);
    startRoutine(TimeDelay());
}

Routine CoinsMove::TimeDelay() {
    co_await wait(DelayTime);
    showImage(true);
    // From here onUpdate moves the icon. The sound follows 1 s later, whether or not the icon has
    // arrived.
    check = true;
    co_await wait(1);
    if (AudioSource* sound = object().getComponent<AudioSource>()) sound->play();
}

// With a gap of 10 and a step of 4, the remaining distance goes 10, 6, 2, 0. A distance of 0 takes
// the `to` branch, so nothing is divided by zero.
bool CoinsMove::approach(Vec3& from, const Vec3& to, float step) {
    const Vec3 gap = to - from;
    const float distance = glm::length(gap);
    // Never overshoots: within one step it lands exactly on the target.
    from = distance <= step ? to : from + gap * (step / distance);
    const Vec3 left = to - from;
    // Compares squared lengths, so the limit is about 0.00001 units.
    return glm::dot(left, left) < 9.9999994e-11f;
}

void CoinsMove::onUpdate() {
    if (!check || !ready()) return;
    const float step = speed * engine().deltaTime();
    bool arrived = false;
    UiRect* icon = object().getComponent<UiRect>();
    UiRect* spot = target->getComponent<UiRect>();
    if (icon && spot) {
        Vec3 at(icon->anchoredPosition, 0);
        arrived = approach(at, Vec3(spot->anchoredPosition, 0), step);
        icon->anchoredPosition = Vec2(at);
    } else {
        Vec3 at = transform().position();
        arrived = approach(at, target->transform().position(), step);
        transform().setPosition(at);
    }
    if (arrived) {
        // Cleared before the routine starts, so the next frame neither moves the icon nor starts a
        // second punch.
        check = false;
        startRoutine(ScaleTimeDelay());
    }
}

Routine CoinsMove::ScaleTimeDelay() {
    tweens::punchScale(object(), Vec3(0.1f, 0.1f, 0.1f), 1, 10, 1);
    co_await wait(1);
    showImage(false);
}

void CoinsMove::describe(TypeBuilder<CoinsMove>& t) {
    t.field("target", &CoinsMove::target);
    t.field("speed", &CoinsMove::speed).range(0, 1e4);
    t.field("check", &CoinsMove::check);
    t.field("DelayTime", &CoinsMove::DelayTime).range(0, 3600);
}

// ---- ObjectDestroy ----

void ObjectDestroy::onCreate() { startRoutine(TimeDelay()); }

Routine ObjectDestroy::TimeDelay() {
    co_await wait(5);
    engine().destroy(object());
}

void ObjectDestroy::describe(TypeBuilder<ObjectDestroy>&) {}

// ---- SoundOnShow ----

void SoundOnShow::onEnable() {
    if (AudioSource* sound = object().getComponent<AudioSource>()) sound->play();
}

void SoundOnShow::describe(TypeBuilder<SoundOnShow>&) {}

// ---- Spinner ----

void Spinner::onUpdate() { transform().rotateLocal(Vec3(0, 1, 0), degreesPerSecond * engine().deltaTime()); }

void Spinner::describe(TypeBuilder<Spinner>& t) { t.field("degreesPerSecond", &Spinner::degreesPerSecond).range(-36000, 36000); }

}  // namespace bh
