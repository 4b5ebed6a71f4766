// The cross-promotion tile: a picture of another game that opens that game's page when tapped. The
// list of promoted games is an XML document fetched at each start; the tile shows one game per
// start in rotation, skips the entry that is this game itself, and stays invisible until a
// picture has arrived whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.h"

namespace bh {

class CrossPromo : public Component {
public:
    /// The picture address of the game picked now (from the list).
    std::string thumbURL;
    /// The address a tap opens (from the list).
    std::string link;
    /// List addresses for iOS, for every other platform, and for Android.
    std::string XMLUrlIOS, XMLUrlWeb, XMLUrlAndroid;
    /// The image that shows the downloaded picture.
    Ref<Image> promoImage;
    /// The number of games in the rotation; the list's count replaces it.
    int32_t countAds = 3;
    /// The rotation counter: the id of the game to show. Run-wide, shared by every tile, not stored.
    static double pickGame;

    /// Further list downloads one pass may make to skip entries that are this game (at most 10).
    static constexpr int kMaxSkips = 10;

    /// Bound to the tile's button: opens `link`, then fetches the next game of the rotation.
    void PromoGameLink();

    void onStart() override;

    /// A list `id` as the list format reads it: a decimal integer in the signed 16-bit range.
    static std::optional<int16_t> readId(const std::string& text);

    /// What one list gives: the games with the picked id, in document order (picture address and
    /// link), and why the list stopped being read, if it did.
    struct ListScan {
        std::vector<std::pair<std::string, std::string>> picked;
        std::string problem;  // empty: the whole list was read
    };
    /// Reads a downloaded list: takes its count into `countAds`, moves `pickGame` on, and collects
    /// the games of the picked id, as the list routine does before it acts on them.
    static ListScan readList(const std::string& xml, int32_t& countAds, double& pickGame);

    static void describe(TypeBuilder<CrossPromo>& t);

private:
    /// The list routine; `skips` counts the downloads this pass has made to skip this game.
    Routine GetXMLFromServer(int skips);
    /// The picture routine for the game picked by list routine `pass`.
    Routine setThumb(uint64_t pass);
    const std::string& listAddress();
    void setVisible(bool visible);

    // Raised by every list routine; a download of an older pass is dropped when it ends, so a tap
    // during a download never shows the previous game's picture under the next game's link.
    uint64_t pass_ = 0;
};

}  // namespace bh
