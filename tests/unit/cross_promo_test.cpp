// The promotion tile of the main menu against a real HTTP server on 127.0.0.1: the rotation, the
// skip of this game's own entry, lists and pictures that fail, the tap, and a fuzzed list reader.
#include <chrono>
#include <random>
#include <thread>

#include "ads/cross_promo.h"
#include "app_fixture.h"
#include "http_test_server.h"
#include "scenario_test_support.h"

namespace bh {
namespace {

using bhtest::HttpReply;
using bhtest::HttpTestServer;
using test::GameRun;
using test::TempDir;

// The lists below put this after details?id= in a link to mark an entry as this game's own. It has
// to equal the id the running game compares with, or the skip tests find no match.
constexpr const char* kSelf = "games.backhoe.tractor";  // content/build.json

// The pieces go into the XML unescaped, so a thumb or link holding an ampersand or a less-than
// sign would make the list malformed.
std::string game(int id, const std::string& thumb, const std::string& link) {
    return "<game id=\"" + std::to_string(id) + "\"><thumbURL>" + thumb + "</thumbURL><Link>" + link + "</Link></game>";
}

// The reply's fields are filled by position: status, body, content type, then the redirect target
// and a delay in seconds, which the slower and looping routes below add.
HttpReply xml(const std::string& body) { return {200, body, "text/xml"}; }

// Each test gets its own folder, server and running game. The usual order is to route a list, call
// enter(), drive frames with until(), then check the tile, the log and the server's hit counts.
// Downloads advance only while frames run, so a check made without until() or settle() sees the
// state before any reply.
class PromoTile : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter is static and outlives a GameRun, so a value left by an earlier test in the
        // same process would shift the first game picked.
        CrossPromo::pickGame = 0;  // as at the start of a run
        run = std::make_unique<GameRun>(dir.path);
        run->start("Splash");
        // The red value tells the pictures apart: 40, 80 and 120 for games 1, 2 and 3. The tests
        // compare it with the first byte of the texture to prove whose picture is shown.
        for (int i = 1; i <= 3; ++i) server.route("/p" + std::to_string(i) + ".png", {200, bhtest::solidPng(8, 8, 40 * i, 200, 10)});
    }
    // The game ends here while the server and the folder still exist. Two tests reset the run
    // themselves, and a second reset of an empty pointer does nothing.
    void TearDown() override { run.reset(); }

    /// A list of count 3 whose games' pictures are /pN.png and links https://store.example/N.
    std::string rotation(int count = 3, int selfId = 0) {
        // The count is written as given and may be zero or negative; the list holds three games
        // whatever it says.
        std::string s = "<games><count id=\"" + std::to_string(count) + "\"/>";
        // A selfId of 0 matches no game, as ids start at 1. With selfId 1, game 1 gets the link
        // ending in this game's id and the other two keep their plain links.
        for (int i = 1; i <= 3; ++i)
            s += game(i, server.url("/p" + std::to_string(i) + ".png"),
                      i == selfId ? std::string("https://store.example/details?id=") + kSelf
                                  : "https://store.example/" + std::to_string(i));
        return s + "</games>";
    }

    /// Enters the main menu with the tile's web list at `listUrl` (the tile starts in its first frame).
    CrossPromo& enter(const std::string& listUrl) {
        // Loading the scene again makes a new tile, while the static pickGame carries on. That is
        // how one test plays several starts of the menu in a row.
        engine().loadSceneNow("MainMenu");
        CrossPromo* p = engine().findComponent<CrossPromo>();
        EXPECT_NE(p, nullptr);
        // The address must be set before the next frame runs, because the tile begins its download
        // from it then.
        p->XMLUrlWeb = listUrl;
        return *p;
    }

    /// Runs frames until `done` holds, for at most `seconds` of real time.
    template <class F>
    bool until(F done, double seconds = 15) {
        // The limit is in real time because the replies come over a real socket. The steady clock
        // keeps a change of the system time from cutting the wait short or stretching it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // The frame comes before the check, so a condition that already holds still costs one
            // frame.
            engine().frame();
            if (done()) return true;
            // The short sleep leaves processor time for the server and the transfers instead of
            // spinning through frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    /// Runs frames for `seconds` of real time, so that what could still arrive has arrived.
    void settle(double seconds) {
        // The condition never holds, so the full time passes; the false result is expected and
        // dropped.
        until([] { return false; }, seconds);
    }
    /// Later log checks see only lines written after this.
    void mark() { mark_ = engine().log().written(); }

    // The tile is looked up at each call, so this stays right after a scene change has replaced
    // it. A scene without the tile must not ask.
    float alpha() { return engine().findComponent<CrossPromo>()->object().getComponent<CanvasGroup>()->alpha; }
    // Only full opacity counts, so a tile that is hidden or partly faded is not shown.
    bool shown() { return alpha() == 1.f; }
    std::vector<std::string> lines() {
        const Log& log = engine().log();
        std::vector<std::string> out;
        // Line numbers run on over the whole log, while old lines may be dropped from it. Starting
        // at the later of the mark and the first kept line avoids asking for one that is gone.
        for (uint64_t n = std::max(mark_, log.firstKept()); n < log.written(); ++n) out.push_back(log.line(n));
        return out;
    }
    // Whole lines are compared here, unlike the prefix search below, so the caller must give the
    // exact text.
    int count(const std::string& line) {
        int n = 0;
        for (auto& l : lines()) n += l == line;
        return n;
    }
    /// The last line since the mark that starts with `prefix`, or "".
    std::string lineStarting(const std::string& prefix) {
        std::string found;
        for (auto& l : lines())
            if (l.rfind(prefix, 0) == 0) found = l;
        return found;
    }
    bool loggedStarting(const std::string& prefix) { return !lineStarting(prefix).empty(); }

    TempDir dir;
    HttpTestServer server;
    std::unique_ptr<GameRun> run;
    // Until mark() is called this stays 0, and the log helpers look at every line still kept. Some
    // tests rely on that to count across several menus.
    uint64_t mark_ = 0;
};

TEST_F(PromoTile, FourStartsShowGamesOneTwoThreeAndOneAgain) {
    server.route("/list.xml", xml(rotation()));
    // The pick moves on by one at each start and wraps after the count: 0 becomes 1, then 2, then
    // 3, then 1 again.
    const int expectedGames[] = {1, 2, 3, 1};
    for (int start = 0; start < 4; ++start) {
        const int expected = expectedGames[start];
        SCOPED_TRACE(start);
        CrossPromo& promo = enter(server.url("/list.xml"));
        ASSERT_TRUE(until([&] { return shown(); })) << "the picture arrives";
        EXPECT_EQ(CrossPromo::pickGame, expected);
        EXPECT_EQ(promo.link, "https://store.example/" + std::to_string(expected));
        EXPECT_EQ(promo.thumbURL, server.url("/p" + std::to_string(expected) + ".png"));
        ASSERT_TRUE(promo.promoImage && promo.promoImage->texture && promo.promoImage->texture->pixels);
        const Pixels& px = *promo.promoImage->texture->pixels;
        EXPECT_EQ(px.width, 8);
        EXPECT_EQ(px.rgba[0], 40 * expected) << "the picture of this game";
        // The log is not marked in this test, so counts add up over the starts. Game 1's address
        // appears at the first start and again at the fourth, which makes 2 there and 1 for the
        // others.
        EXPECT_EQ(count("starting thumb setting : " + promo.thumbURL), start == 3 ? 2 : 1);
        EXPECT_EQ(promo.countAds, 3);
    }
}

// With no positive count to wrap at, the pick has to come out as 1 even when it was 1 before. The
// counter is not reset between the two counts, so only the very first start begins from 0.
TEST_F(PromoTile, ACountOfZeroOrLessShowsGameOneEachTime) {
    for (int n : {0, -4}) {
        SCOPED_TRACE(n);
        server.route("/list.xml", xml(rotation(n)));
        for (int start = 0; start < 3; ++start) {
            CrossPromo& promo = enter(server.url("/list.xml"));
            ASSERT_TRUE(until([&] { return shown(); }));
            EXPECT_EQ(CrossPromo::pickGame, 1);
            EXPECT_EQ(promo.link, "https://store.example/1");
            EXPECT_EQ(promo.countAds, n);
        }
    }
}

// The first download picks game 1, which matches this game, so the list is fetched again and game
// 2 is picked. That accounts for one match line and two hits.
TEST_F(PromoTile, ThisGamesOwnEntryIsSkippedWithOneMoreDownload) {
    server.route("/list.xml", xml(rotation(3, 1)));
    CrossPromo& promo = enter(server.url("/list.xml"));
    ASSERT_TRUE(until([&] { return shown(); }));
    EXPECT_EQ(count("ICON name matched"), 1);
    EXPECT_EQ(server.hits("/list.xml"), 2);
    EXPECT_EQ(CrossPromo::pickGame, 2);
    EXPECT_EQ(promo.link, "https://store.example/2");
    EXPECT_EQ(server.hits("/p1.png"), 0) << "this game's own picture is never fetched";
}

TEST_F(PromoTile, ARotationOfOnlyThisGameStopsAfterCountMoreDownloads) {
    const std::string self = std::string("https://store.example/details?id=") + kSelf;
    // All three links carry this game's id, so no pick can succeed. With a count of 3 the tile
    // makes the first download and three more, and logs a match for each of the four.
    server.route("/list.xml", xml("<games><count id=\"3\"/>" + game(1, server.url("/p1.png"), self) +
                                  game(2, server.url("/p2.png"), self) + game(3, server.url("/p3.png"), self) +
                                  "</games>"));
    enter(server.url("/list.xml"));
    ASSERT_TRUE(until([&] { return loggedStarting("ICON skipping stopped"); }));
    // The extra frames give a fifth download time to show up in the hit count.
    settle(0.3);
    EXPECT_EQ(server.hits("/list.xml"), 4) << "the first download and three more";
    EXPECT_EQ(count("ICON name matched"), 4);
    EXPECT_FALSE(shown());

    // With a count of 0 the one game is this one: no further download at all.
    server.route("/one.xml", xml("<games><count id=\"0\"/>" + game(1, server.url("/p1.png"), self) + "</games>"));
    enter(server.url("/one.xml"));
    // The four matches of the first list are still in the log, as nothing was marked, so the fifth
    // is the first from this list.
    ASSERT_TRUE(until([&] { return count("ICON name matched") == 5; }));
    settle(0.3);
    EXPECT_EQ(server.hits("/one.xml"), 1);
}

TEST_F(PromoTile, UnusableListsLeaveTheTileHidden) {
    const std::string pic = server.url("/p1.png");
    const struct {
        const char* what;
        std::string body;
        std::string line;   // the log line, empty: none
        double pickAfter;   // pickGame after the list, from 0
        // A tile whose list gave no readable count keeps 3. Counts read before a problem stay: the
        // out-of-range case holds 2 from its first element although the second one fails.
        int countAfter;
    } cases[] = {
        {"not XML", "<games><count id=\"3\"></games", "not well-formed XML", 0, 3},
        {"two roots", "<games/><games/>", "not well-formed XML", 0, 3},
        {"count without id", "<games><count/>" + game(1, pic, "https://a.example") + "</games>",
         "a count element has no id of 16 bits", 0, 3},
        {"count out of range", "<games><count id=\"2\"/><count id=\"40000\"/></games>",
         "a count element has no id of 16 bits", 0, 2},
        {"count not a number", "<games><count id=\"3x\"/></games>", "a count element has no id of 16 bits", 0, 3},
        {"game id not a number", "<games><game id=\"one\"/>" + game(1, pic, "https://a.example") + "</games>",
         "a game element has no id of 16 bits", 1, 3},
        {"game id missing", "<games><game><Link>x</Link></game></games>", "a game element has no id of 16 bits", 1, 3},
        {"picked game without Link", "<games><game id=\"1\"><thumbURL>" + pic + "</thumbURL></game></games>",
         "game 1 lacks its thumbURL or Link", 1, 3},
        {"picked game without thumbURL", "<games><game id=\"1\"><Link>https://a.example</Link></game></games>",
         "game 1 lacks its thumbURL or Link", 1, 3},
        {"no game with the picked id", "<games><count id=\"2\"/>" + game(2, pic, "https://a.example") + "</games>", "",
         1, 2},
        {"another root", "<list>" + game(1, pic, "https://a.example") + "</list>", "", 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected picks are counted from 0, so the step made by an earlier case must be
        // undone.
        CrossPromo::pickGame = 0;
        server.route("/bad.xml", xml(c.body));
        // Several cases expect the same message. Without the mark the wait below would end on an
        // earlier case's line, before this list was read.
        mark();
        CrossPromo& promo = enter(server.url("/bad.xml"));
        // Read: either its problem is logged or the rotation has moved on.
        ASSERT_TRUE(until([&] {
            // A case without a log line has only the pick to show that the list was read. This
            // works because each such case expects 1, which differs from the starting 0.
            return c.line.empty() ? CrossPromo::pickGame == c.pickAfter
                                               : loggedStarting("Promotion list is not usable: ");
        }));
        settle(0.2);
        EXPECT_FALSE(shown());
        EXPECT_EQ(CrossPromo::pickGame, c.pickAfter);
        EXPECT_EQ(promo.countAds, c.countAfter);
        const std::string found = lineStarting("Promotion list is not usable: ");
        if (c.line.empty()) EXPECT_EQ(found, "");
        else EXPECT_NE(found.find(c.line), std::string::npos) << found;
        // The hits add up over the cases, so a single picture request in any case so far fails
        // here.
        EXPECT_EQ(server.hits("/p1.png"), 0);
    }
}

TEST_F(PromoTile, AListThatCannotBeDownloadedIsLoggedAsAnIconError) {
    // The body holds 300 * 1024 = 307200 blanks, more than the limit of 262144 bytes.
    server.route("/big.xml", xml("<games>" + std::string(300 * 1024, ' ') + "</games>"));
    server.route("/loop", {302, "", "text/plain", "/loop"});
    // The reply waits 11 seconds, one more than the 10 the download is given.
    server.route("/slow.xml", {200, rotation(), "text/xml", "", 11.0});
    const struct {
        const char* what;
        std::string url;
        // Only a part of the text is compared; "onnect" matches with either a capital or a small c
        // before it.
        const char* part;  // expected in the error text
    } cases[] = {
        {"404", server.url("/missing.xml"), "HTTP error 404"},
        {"refused", HttpTestServer::refusedUrl("/list.xml"), "onnect"},
        {"over 256 KiB", server.url("/big.xml"), "larger than 262144 bytes"},
        {"redirect loop", server.url("/loop"), "redirect"},
        {"file address", "file:///etc/hostname", "not an http or https address"},
        {"unset address", "", "not an http or https address"},
        {"another machine in a test run", "https://backhoe.games/promo/web.xml", "network is off"},
        {"slower than 10 s", server.url("/slow.xml"), "timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mark();
        enter(c.url);
        // The slow case takes about 10 seconds to fail, so the wait is longer than the default 15
        // to leave room on a busy machine.
        ASSERT_TRUE(until([&] { return loggedStarting("ICON ERROR: "); }, 20));
        const std::string line = lineStarting("ICON ERROR: ");
        EXPECT_NE(line.find(c.part), std::string::npos) << line;
        EXPECT_EQ(count(line), 1);
        EXPECT_FALSE(shown());
        // Nothing resets the pick between these cases, so it also proves that none of the earlier
        // failures moved it.
        EXPECT_EQ(CrossPromo::pickGame, 0) << "no rotation without a list";
    }
}

TEST_F(PromoTile, APictureThatDoesNotArriveWholeLeavesTheTileHidden) {
    server.route("/huge.png", {200, std::string(5 * 1024 * 1024, 'x')});
    server.route("/junk.png", {200, "this is not a picture"});
    // The first 60 bytes keep the start of a real PNG, so the data looks like a picture but ends
    // early, unlike the junk text above.
    server.route("/half.png", {200, bhtest::solidPng(64, 64, 1, 2, 3).substr(0, 60)});
    const struct {
        const char* what;
        std::string thumb;
        bool logged;  // a refused address is logged; other picture failures are not
    } cases[] = {
        {"over 4 MiB", server.url("/huge.png"), false},
        {"does not decode", server.url("/junk.png"), false},
        {"cut short", server.url("/half.png"), false},
        {"404", server.url("/nothing.png"), false},
        {"file address", "file:///etc/hostname", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CrossPromo::pickGame = 0;
        mark();
        server.route("/list.xml", xml("<games>" + game(1, c.thumb, "https://store.example/1") + "</games>"));
        CrossPromo& promo = enter(server.url("/list.xml"));
        // The failures that are not logged give no line to wait for. The test waits for the start
        // of the fetch instead, then gives it half a second to end.
        ASSERT_TRUE(until([&] { return loggedStarting("starting thumb setting : " + c.thumb); }));
        settle(0.5);
        EXPECT_FALSE(shown());
        EXPECT_FALSE(promo.promoImage->texture);
        EXPECT_EQ(loggedStarting("Promotion picture not fetched: "), c.logged);
    }
}

TEST_F(PromoTile, ATapOpensTheLinkAndFetchesTheNextGame) {
    server.route("/list.xml", xml(rotation()));
    CrossPromo& promo = enter(server.url("/list.xml"));
    ASSERT_TRUE(until([&] { return shown(); }));
    ASSERT_EQ(promo.link, "https://store.example/1");

    // The tap is run by its name here and called directly further down, so both ways in are
    // covered.
    ASSERT_TRUE(engine().runOperation(promo, "PromoGameLink"));
    EXPECT_EQ(engine().openedAddresses().back(), "https://store.example/1");
    // No frame runs between the tap and this check, so the tap itself must hide the tile.
    EXPECT_FALSE(shown()) << "hidden until the next picture has arrived";
    EXPECT_FALSE(promo.object().getComponent<CanvasGroup>()->interactable);
    ASSERT_TRUE(until([&] { return shown(); }));
    EXPECT_EQ(promo.link, "https://store.example/2");
    EXPECT_EQ(promo.promoImage->texture->pixels->rgba[0], 80);

    // A link that is not a web address is refused, and the rotation still moves on.
    const size_t opened = engine().openedAddresses().size();
    // The link is overwritten only on the tile; the next list read replaces it, which is why game
    // 3's link is back at the end.
    promo.link = "file:///etc/passwd";
    promo.PromoGameLink();
    EXPECT_EQ(engine().openedAddresses().size(), opened);
    EXPECT_TRUE(loggedStarting("Refused to open \"file:///etc/passwd\""));
    ASSERT_TRUE(until([&] { return shown(); }));
    EXPECT_EQ(promo.link, "https://store.example/3");
}

TEST_F(PromoTile, ATapDuringAPictureDownloadDropsThatPicture) {
    // The one-second delay leaves time to tap during the download, and the red of 250 cannot be
    // mistaken for game 2's 80.
    server.route("/slow.png", {200, bhtest::solidPng(8, 8, 250, 0, 0), "image/png", "", 1.0});
    server.route("/list.xml", xml("<games><count id=\"2\"/>" + game(1, server.url("/slow.png"), "https://store.example/1") +
                                  game(2, server.url("/p2.png"), "https://store.example/2") + "</games>"));
    CrossPromo& promo = enter(server.url("/list.xml"));
    // Waiting for the request to reach the server makes sure that the picture download is under
    // way when the tap comes.
    ASSERT_TRUE(until([&] { return server.hits("/slow.png") == 1; }));
    promo.PromoGameLink();
    ASSERT_TRUE(until([&] { return shown(); }));
    // The slow reply is due after 1 second, so 1.5 seconds give it every chance to overwrite the
    // newer picture wrongly.
    settle(1.5);  // the slow picture has ended by now
    EXPECT_EQ(promo.link, "https://store.example/2");
    EXPECT_EQ(promo.promoImage->texture->pixels->rgba[0], 80) << "game 2's picture, not game 1's";
}

TEST_F(PromoTile, ASceneChangeOrQuitDuringADownloadDropsItsResult) {
    server.route("/slow.xml", {200, rotation(), "text/xml", "", 0.5});
    enter(server.url("/slow.xml"));
    // Two frames let the tile start its download, and the half-second delay keeps the reply from
    // coming before the scene changes.
    run->frames(2);
    engine().loadSceneNow("ModeSelection");
    // Frames run on past the delay, so a late result would be delivered now if the left menu's
    // tile could still take it.
    settle(1.0);
    EXPECT_EQ(CrossPromo::pickGame, 0) << "the list of the left menu was never read";
    EXPECT_FALSE(loggedStarting("starting thumb setting"));
    EXPECT_FALSE(loggedStarting("ICON ERROR"));

    // Quitting during a download does not wait for it.
    server.route("/slower.xml", {200, rotation(), "text/xml", "", 5.0});
    enter(server.url("/slower.xml"));
    ASSERT_TRUE(until([&] { return server.hits("/slower.xml") == 1; }));
    const auto quit = std::chrono::steady_clock::now();
    run.reset();
    // The reply is due after 5 seconds; ending within 2 shows that the shutdown did not wait for
    // it.
    EXPECT_LT(std::chrono::steady_clock::now() - quit, std::chrono::seconds(2));
}

TEST_F(PromoTile, AScenarioSetsTheAddressAndCallsTheTap) {
    server.route("/list.xml", xml(rotation()));
    // The first frame fails on the tile's own address, as the network is off for other machines.
    // With the address replaced, each tap fetches the list once: the first shows game 1, the
    // second game 2.
    const std::string text = "start MainMenu\n"
                             "frames 1\n"
                             "expect-log-contains \"ICON ERROR: the network is off\"\n"
                             "set-field CrossPromo.XMLUrlWeb " + server.url("/list.xml") + "\n"
                             "call CrossPromo.PromoGameLink\n"
                             "run-until-log \"starting thumb setting : " + server.url("/p1.png") + "\" 10\n"
                             "call CrossPromo.PromoGameLink\n"
                             "run-until-log \"starting thumb setting : " + server.url("/p2.png") + "\" 10\n"
                             "expect-field CrossPromo.link https://store.example/2\n"
                             "expect-field CrossPromo.pickGame 2\n";
    // The fixture's game has to end before the scenario runs one of its own, and the static pick
    // must be set back for the scenario to begin with game 1.
    run.reset();
    CrossPromo::pickGame = 0;
    ScenarioOptions options;
    const bhtest::Outcome o = bhtest::runScenarioText(dir.path / "promo.scenario", text, options);
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    // One hit for each tap; the failed start never reached this server.
    EXPECT_EQ(server.hits("/list.xml"), 2);
}

TEST(PromoList, IdsAreSigned16BitDecimals) {
    const struct {
        const char* text;
        // An empty pair of braces in the table means no id. Blanks around a number are accepted
        // but not inside it, and leading zeros stay decimal, so "007" gives 7. The ends of the
        // range, -32768 and 32767, are read, and one step beyond either is refused.
        std::optional<int16_t> id;
    } cases[] = {{"1", 1},          {" 12 ", 12},   {"-3", -3},         {"+7", 7},        {"32767", 32767},
                 {"-32768", -32768}, {"32768", {}}, {"-32769", {}},     {"", {}},         {"-", {}},
                 {"1.0", {}},        {"0x10", {}},  {"99999999999", {}}, {"1 2", {}},      {"007", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CrossPromo::readId(c.text), c.id);
    }
}

// Thousands of lists mutated from a few seeds go through the list reader without a crash, and what
// it gives stays within the rules: a picked game only with the picked id's rotation.
TEST(PromoList, MutatedListsNeverCrashTheReader) {
    // The seeds cover different paths: a plain rotation, a negative count with CDATA and a
    // comment, and the largest count with an extra attribute and an unknown element.
    const std::vector<std::string> seeds = {
        "<games><count id=\"3\"/>" + game(1, "http://a/1.png", "https://s/1") + game(2, "http://a/2.png", "https://s/2") +
            game(3, "http://a/3.png", "https://s/3") + "</games>",
        "<?xml version=\"1.0\"?><games><count id=\"-1\"/><game id=\"1\"><thumbURL><![CDATA[x]]></thumbURL><Link>y</Link>"
        "</game><!-- c --></games>",
        "<games><count id=\"32767\"/><game id=\"1\" extra=\"&amp;\"><thumbURL>t</thumbURL><Link>l</Link><x/></game></games>",
    };
    // Markup characters and the list's own words make many edits nearly valid XML, while the last
    // two bytes are not text in UTF-8 on their own.
    const std::string alphabet = "<>/=\"'&;![]-?: games count game id thumbURL Link 0123456789-+\n\t\xff\x80";
    // The fixed seed repeats the same run, so a failing list can be reproduced.
    std::mt19937 rng(20261225);
    int picked = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string s = seeds[rng() % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 8);
        // An edit can erase the whole text; the check for empty prevents a remainder by zero in
        // the next line.
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const size_t at = rng() % s.size();
            switch (rng() % 4) {
                case 0: s[at] = alphabet[rng() % alphabet.size()]; break;
                case 1: s.erase(at, 1 + rng() % 8); break;
                case 2: s.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
                // Up to 23 characters are copied from elsewhere in the text, which yields repeated
                // or nested elements. The piece is a copy, so inserting it into its own source is
                // fine.
                default: s.insert(at, s.substr(rng() % s.size(), rng() % 24)); break;
            }
        }
        // Both values are passed in and changed by the reader. The count starts at 3, as on a
        // tile, and the pick at 0 to 4, so some runs begin beyond the count and must wrap.
        int32_t count = 3;
        double pick = static_cast<double>(rng() % 5);
        const CrossPromo::ListScan scan = CrossPromo::readList(s, count, pick);
        ASSERT_GE(pick, 0);
        if (!scan.picked.empty()) {
            ++picked;
            // A pick of 1 is allowed with any count, as a list with a count of -1 still shows game
            // 1; any other pick must lie within the count.
            EXPECT_TRUE(pick == 1 || pick <= count) << s;
        }
    }
    // Without this the test could pass while every mutated list was refused early and the rule
    // above was never checked.
    EXPECT_GT(picked, 100) << "the mutations keep enough lists readable to reach the scan";
}

}  // namespace
}  // namespace bh
