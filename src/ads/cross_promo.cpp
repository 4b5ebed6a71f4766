/*
 * Downloads the promotion list, picks an entry, downloads its picture and only then lets the tile
 * be seen. The component's start and a tap both begin GetXMLFromServer, which hides the tile,
 * waits for the list and passes it to readList; a picked entry then goes on to setThumb. The pass_
 * number ties the two routines together, so one that was overtaken stops after its wait. The
 * rotation counter pickGame is static, so it carries on from one tile to the next.
 */
#include "ads/cross_promo.h"

#include <algorithm>

#include "platform/web.h"
#include "platform/xml.h"

namespace bh {

// From 0 the first list read moves it to 1, the lowest id the rotation picks.
double CrossPromo::pickGame = 0;

namespace {
const char* const kUnusable = "Promotion list is not usable: ";
}

// Trims blanks at both ends, takes one optional sign, then accepts digits only: " +7 " gives 7,
// while "", "-" and "1 2" give nothing.
std::optional<int16_t> CrossPromo::readId(const std::string& text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    size_t b = 0, e = text.size();
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    bool negative = false;
    if (b < e && (text[b] == '+' || text[b] == '-')) negative = text[b++] == '-';
    if (b == e) return std::nullopt;
    int32_t v = 0;
    for (size_t i = b; i < e; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        v = v * 10 + (text[i] - '0');
        // The limit is 32768 rather than 32767 because the sign is applied later and -32768 is
        // valid; a positive 32768 is turned down after that.
        if (v > 32768) return std::nullopt;  // stops before the sum can overflow
    }
    if (negative) v = -v;
    if (v > 32767) return std::nullopt;
    return static_cast<int16_t>(v);
}

void CrossPromo::onStart() { startRoutine(GetXMLFromServer(0)); }

void CrossPromo::PromoGameLink() {
    // Opened before the new routine starts, because that routine replaces link.
    engine().openAddress(link);  // refuses (with a log line) anything but http and https
    startRoutine(GetXMLFromServer(0));
}

const std::string& CrossPromo::listAddress() {
    const std::string& platform = engine().device().platform;
    if (platform == "Android") return XMLUrlAndroid;
    if (platform == "iOS") return XMLUrlIOS;
    return XMLUrlWeb;
}

void CrossPromo::setVisible(bool visible) {
    CanvasGroup* group = object().getComponent<CanvasGroup>();
    if (!group) group = object().addComponent<CanvasGroup>();
    group->alpha = visible ? 1.f : 0.f;
    // An invisible tile takes no taps: nobody can see what it would open.
    group->interactable = visible;
    group->blocksInput = visible;
}

Routine CrossPromo::GetXMLFromServer(int skips) {
    const uint64_t pass = ++pass_;
    setVisible(false);
    const std::shared_ptr<WebRequest> list = Web::get().getText(listAddress());
    while (!list->done()) co_await nextFrame();
    if (pass != pass_) co_return;  // a newer list routine took over meanwhile
    if (!list->error().empty()) {
        logLine("ICON ERROR: " + list->error());
        co_return;
    }

    const ListScan scan = readList(list->text(), countAds, pickGame);
    for (const auto& [thumb, target] : scan.picked) {
        thumbURL = thumb;
        link = target;
        const std::string& self = engine().device().applicationId;
        // An empty application id would be found in every link and make each game look like this
        // one, so it is ruled out first.
        if (!self.empty() && link.find(self) != std::string::npos) {
            logLine("ICON name matched");
            // A rotation of nothing but this game would download the list for ever.
            const int bound = std::clamp<int>(countAds, 0, kMaxSkips);
            // With countAds 3 the routine may start again with skips 1, 2 and 3, and the one with
            // 3 stops here; a count of 500 is held to 10, a negative one to 0.
            if (skips >= bound) {
                logLine("ICON skipping stopped: no other game after " + std::to_string(skips) + " more list downloads");
                co_return;
            }
            startRoutine(GetXMLFromServer(skips + 1));
            co_return;
        }
        logLine("starting thumb setting : " + thumbURL);
        startRoutine(setThumb(pass));
    }
    if (!scan.problem.empty()) logLine(kUnusable + scan.problem);
}

CrossPromo::ListScan CrossPromo::readList(const std::string& xml, int32_t& countAds, double& pickGame) {
    ListScan scan;
    XmlDocument doc;
    std::string error;
    if (!doc.parse(xml, error)) {
        scan.problem = "not well-formed XML (" + error + ")";
        return scan;
    }
    const XmlElement games = doc.root().name() == "games" ? doc.root() : XmlElement();

    // A list without a count leaves countAds as it was; a bad count returns before the rotation
    // moves.
    for (const XmlElement& count : games.children("count")) {
        const std::optional<int16_t> n = readId(count.attribute("id").value_or(""));
        if (!n) {
            scan.problem = "a count element has no id of 16 bits";
            return scan;
        }
        countAds = *n;
    }

    // With countAds 3 the counter runs 1, 2, 3, 1. It moves before the games are read, so a faulty
    // game entry cannot hold the rotation in place.
    if (pickGame < countAds) pickGame += 1;
    else pickGame = 1;

    for (const XmlElement& game : games.children("game")) {
        const std::optional<int16_t> id = readId(game.attribute("id").value_or(""));
        if (!id) {
            scan.problem = "a game element has no id of 16 bits";
            return scan;
        }
        if (*id != pickGame) continue;
        const XmlElement thumb = game.child("thumbURL"), target = game.child("Link");
        if (!thumb || !target) {
            scan.problem = "game " + std::to_string(*id) + " lacks its thumbURL or Link";
            return scan;
        }
        scan.picked.emplace_back(thumb.text(), target.text());
    }
    return scan;
}

Routine CrossPromo::setThumb(uint64_t pass) {
    const std::shared_ptr<WebRequest> picture = Web::get().getPicture(thumbURL);
    if (picture->refused()) logLine("Promotion picture not fetched: " + picture->error());
    while (!picture->done()) co_await nextFrame();
    if (pass != pass_) co_return;  // the tile moved on to another game meanwhile
    // Looked up after the wait, since frames have passed and the image may be gone by now.
    Image* image = promoImage.get();
    if (picture->progress() != 1.f || !image) co_return;  // without its image the tile has nothing to show
    image->texture = picture->texture();
    setVisible(true);
}

void CrossPromo::describe(TypeBuilder<CrossPromo>& t) {
    t.field("thumbURL", &CrossPromo::thumbURL).link();
    t.field("link", &CrossPromo::link).link();
    t.field("XMLUrlIOS", &CrossPromo::XMLUrlIOS).link();
    t.field("XMLUrlWeb", &CrossPromo::XMLUrlWeb).link();
    t.field("XMLUrlAndroid", &CrossPromo::XMLUrlAndroid).link();
    t.field("promoImage", &CrossPromo::promoImage);
    t.field("countAds", &CrossPromo::countAds).range(0, 32767);
    t.staticField("pickGame", &CrossPromo::pickGame);
    t.op("PromoGameLink", &CrossPromo::PromoGameLink);
}

}  // namespace bh
