#include "menus/main_menu_ui.h"

#include "ads/max_mediation.h"
#include "app/scene_fader.h"
#include "menus/rewarded_manager.h"
#include "menus/toast.h"

namespace bh {

namespace {

// Says whether the browser was asked to open a page since `before` addresses had been opened.
void reportOpening(size_t before) {
    if (engine().openedAddresses().size() > before) {
        Toast::Show("Opening the page in your browser");
        return;
    }
    if (RewardedManager* rewards = RewardedManager::Instance())
        rewards->ShowAlert("The page could not be opened in a browser.", 0);
}

}  // namespace

void MainMenuUI::onStart() {
    srcBtnClick = object().addComponent<AudioSource>();
    // A level left paused may have stopped the clock and the sound; the menu always runs.
    engine().setAudioPaused(false);
    engine().setTimeScale(1);
}

void MainMenuUI::PlaySound() {
    // Before start there is no source yet; the button's own action must still happen.
    if (!srcBtnClick) return;
    srcBtnClick->clip = BtnClickClip;
    srcBtnClick->play();
}

void MainMenuUI::Play() {
    PlaySound();
    SimpleSceneFader::ChangeSceneWithFade("ModeSelection");
}

void MainMenuUI::MoreFun() {
    PlaySound();
    const size_t before = engine().openedAddresses().size();
    if (MaxMediation* ads = MaxMediation::Instance()) ads->MoreFun();
    reportOpening(before);
}

void MainMenuUI::RateUS() {
    PlaySound();
    const size_t before = engine().openedAddresses().size();
    if (MaxMediation* ads = MaxMediation::Instance()) ads->RateUs();
    reportOpening(before);
}

void MainMenuUI::Privacy() {
    // The configured host may be written with or without its closing slash.
    std::string host = privacyURL;
    while (!host.empty() && host.back() == '/') host.pop_back();
    const size_t before = engine().openedAddresses().size();
    engine().openAddress(host + "/Privacy.html");
    reportOpening(before);
}

void MainMenuUI::FreeCash() {
    if (RewardedManager* rewards = RewardedManager::Instance()) rewards->ShowRewarded(0);
}

void MainMenuUI::Garage() {
    PlaySound();
    SimpleSceneFader::ChangeSceneWithFade("PlayerSelection");
}

void MainMenuUI::Quit() {
    PlaySound();
    logLine("Quit");
    engine().requestQuit();
}

void MainMenuUI::describe(TypeBuilder<MainMenuUI>& t) {
    t.field("BtnClickClip", &MainMenuUI::BtnClickClip);
    t.field("srcBtnClick", &MainMenuUI::srcBtnClick);
    t.field("privacyURL", &MainMenuUI::privacyURL).link();
    t.op("Play", &MainMenuUI::Play);
    t.op("PlaySound", &MainMenuUI::PlaySound);
    t.op("MoreFun", &MainMenuUI::MoreFun);
    t.op("RateUS", &MainMenuUI::RateUS);
    t.op("Privacy", &MainMenuUI::Privacy);
    t.op("FreeCash", &MainMenuUI::FreeCash);
    t.op("Garage", &MainMenuUI::Garage);
    t.op("Quit", &MainMenuUI::Quit);
}

}  // namespace bh
