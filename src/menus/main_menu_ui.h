// The main menu: starts the game, plays the click sound, offers free coins and opens the outside
// pages (more games, rating, privacy policy).
#pragma once

#include <memory>
#include <string>

#include "platform/engine.h"

namespace bh {

class MainMenuUI : public Component {
public:
    /// The click sound of the buttons.
    std::shared_ptr<AudioClip> BtnClickClip;
    /// The source that plays it; added to this object at start.
    Ref<AudioSource> srcBtnClick;
    /// Scheme and host of the privacy-policy page ("https://example.org"); the page is /Privacy.html.
    std::string privacyURL;

    /// Click sound, then the mode selection screen.
    void Play();
    /// Plays the click sound from its start.
    void PlaySound();
    /// Click sound, then the more-games page of the ad service.
    void MoreFun();
    /// Click sound, then the game's page in the store.
    void RateUS();
    /// Opens the privacy-policy page (no click sound).
    void Privacy();
    /// Asks for a rewarded video worth 1000 coins (no click sound).
    void FreeCash();
    /// Click sound, then the garage.
    void Garage();
    /// Ends the game (the profile is saved as the window closes).
    void Quit();

    void onStart() override;

    static void describe(TypeBuilder<MainMenuUI>& t);
};

}  // namespace bh
