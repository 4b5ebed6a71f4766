// The main menu's promotion tile as a player sees it: against a local server the promoted picture
// fills the tile's place; without a list it stays invisible and the error is logged.
#include <chrono>
#include <memory>
#include <thread>

#include "ads/cross_promo.h"
#include "gl_fixture.h"
#include "http_test_server.h"

namespace {

class PromoTileOnScreen : public bhtest::GameGlTest {
protected:
    void SetUp() override {
        bh::CrossPromo::pickGame = 0;
        GameGlTest::SetUp();
    }

    /// The main menu with the tile's list at `listUrl`, run until `done` or 10 s of real time.
    template <class F>
    bool menu(const std::string& listUrl, F done) {
        engine->loadSceneNow("MainMenu");
        engine->findComponent<bh::CrossPromo>()->XMLUrlWeb = listUrl;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            engine->frame();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    std::vector<uint8_t> draw() {
        glViewport(0, 0, kWidth, kHeight);
        scene->draw(*engine, kWidth, kHeight);
        ui->draw(*engine, kWidth, kHeight);
        return pixels();
    }
    bool logged(const std::string& prefix) {
        for (auto& l : engine->log().lines())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }

};

bool magenta(int r, int g, int b) { return r > 200 && g < 60 && b > 170; }

// The tile: 200 x 200 reference pixels, centred 490 right of and 110 below the screen's centre.
constexpr int kX0 = 1040, kY0 = 380, kX1 = 1220, kY1 = 560;

TEST_F(PromoTileOnScreen, ShowsThePromotedPictureOnceItHasArrived) {
    bhtest::HttpTestServer server;
    server.route("/game.png", {200, bhtest::solidPng(32, 32, 230, 20, 200), "image/png"});
    server.route("/list.xml", {200,
                               "<games><count id=\"1\"/><game id=\"1\"><thumbURL>" + server.url("/game.png") +
                                   "</thumbURL><Link>https://store.example/other</Link></game></games>",
                               "text/xml"});
    ASSERT_TRUE(menu(server.url("/list.xml"), [&] {
        return engine->findComponent<bh::CrossPromo>()->object().getComponent<bh::CanvasGroup>()->alpha == 1.f;
    }));
    const auto px = draw();
    EXPECT_GT(coverage(px, kX0, kY0, kX1, kY1, magenta), 0.95) << "the picture fills the tile";
    EXPECT_LT(coverage(px, 0, 0, 900, kHeight, magenta), 0.001) << "and nothing else";
}

TEST_F(PromoTileOnScreen, StaysInvisibleWithoutAList) {
    ASSERT_TRUE(menu(bhtest::HttpTestServer::refusedUrl("/list.xml"), [&] { return logged("ICON ERROR: "); }));
    const auto tile = mean(draw(), kX0, kY0, kX1, kY1);
    // The menu over its live backdrop: the tile's place looks as it does with no tile at all.
    engine->findComponent<bh::CrossPromo>()->object().setActive(false);
    const auto without = mean(draw(), kX0, kY0, kX1, kY1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(tile[c], without[c], 2) << "the tile's place looks like the background";
}

}  // namespace
