// The web layer against a real HTTP server on 127.0.0.1: limits, redirects, refused addresses,
// cancelled downloads and picture decoding. The promotion tile's own behaviour is in
// cross_promo_test.cpp.
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <tuple>

#include "app_fixture.h"
#include "http_test_server.h"
#include "platform/engine.h"
#include "platform/web.h"
#include "platform/xml.h"

// Runs text and picture requests through Web::get() against small local servers and checks how
// each one ends, then feeds the XML reader good and malformed documents. The web tests follow one
// path: register a route, start a request, poll it in real time until it is done, then read error,
// progress, refused and the body or texture. A request can end in three ways: refused before any
// attempt, failed with progress below 1, or complete with progress exactly 1. The certificate test
// starts a separate openssl process as its server, and the XML test needs neither server nor
// engine.
extern char** environ;

namespace bh {
namespace {

using bhtest::HttpReply;
using bhtest::HttpTestServer;

class WebLayer : public ::testing::Test {
protected:
    WebLayer() : engine(Engine::Options{}) {}

    /// Waits (in real time) until the request has ended.
    static bool finish(const WebRequest& r, double seconds = 15) {
        // The steady clock keeps the deadline right even if the system time is changed during a
        // run.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!r.done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Asks once more instead of returning false, so a request that ended during the last sleep
        // still counts as finished.
        return r.done();
    }

    // Members are destroyed in reverse order, so the engine goes away before the server it has
    // been talking to.
    HttpTestServer server;
    Engine engine;
};

TEST_F(WebLayer, LimitsAndRedirects) {
    server.route("/ok", {200, "hello"});
    // 300 * 1024 is 307200 bytes, above the 262144 named in the expected error. A chunked reply
    // announces no total length, so the limit has to be noticed while the body arrives.
    server.route("/chunked-big", {200, std::string(300 * 1024, 'a'), "text/plain", "", 0, true});
    // Exactly at the limit must still succeed; the limit is inclusive.
    server.route("/exact", {200, std::string(Web::kTextLimit, 'b')});
    // Each /rN points to /r(N-1), so the number is the count of redirects before /r0 answers. /r3
    // goes 3, 2, 1, 0 and arrives; /r4 needs a fourth redirect and must fail.
    for (int i = 1; i <= 4; ++i) server.route("/r" + std::to_string(i), {302, "", "text/plain", "/r" + std::to_string(i - 1)});
    server.route("/r0", {200, "arrived"});
    server.route("/to-file", {302, "", "text/plain", "file:///etc/hostname"});
    server.route("/to-ftp", {302, "", "text/plain", "ftp://127.0.0.1/x"});
    const struct {
        const char* path;
        const char* text;   // expected body on success
        const char* error;  // part of the expected error, nullptr: success
    } cases[] = {
        {"/ok", "hello", nullptr},
        {"/exact", nullptr, nullptr},
        {"/chunked-big", nullptr, "larger than 262144 bytes"},
        {"/r3", "arrived", nullptr},
        {"/r4", nullptr, "redirect"},
        {"/to-file", nullptr, "file"},
        {"/to-ftp", nullptr, "ftp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = Web::get().getText(server.url(c.path));
        ASSERT_TRUE(finish(*r));
        if (c.error) {
            EXPECT_NE(r->error().find(c.error), std::string::npos) << r->error();
            EXPECT_LT(r->progress(), 1.f);
            EXPECT_FALSE(r->refused()) << "refused means: never tried";
        } else {
            EXPECT_EQ(r->error(), "");
            EXPECT_EQ(r->progress(), 1.f);
            // A null text marks the /exact case, where comparing the size is enough.
            if (c.text) EXPECT_EQ(r->text(), c.text);
            else EXPECT_EQ(r->text().size(), Web::kTextLimit);
        }
    }
}

TEST_F(WebLayer, OnlyWebAddressesAreTriedAndTheyFailAtOnceOtherwise) {
    // Besides foreign schemes, the list holds web addresses with a broken form: no host, a space
    // in the path, and a scheme without the two slashes.
    for (const char* a : {"file:///etc/passwd", "ftp://127.0.0.1/x", "data:text/plain,hi", "gopher://127.0.0.1/",
                          "javascript:alert(1)", "", "http://", "https:///x", "http://127.0.0.1/a b", "HTTP:x"}) {
        SCOPED_TRACE(a);
        auto r = Web::get().getText(a);
        // There is no finish() here on purpose: the request must already be done when getText
        // returns.
        EXPECT_TRUE(r->done()) << "known at once";
        EXPECT_TRUE(r->refused());
        EXPECT_NE(r->error().find("not an http or https address"), std::string::npos);
    }
    // Capitals in the scheme are accepted, so "HTTP:x" above is refused for its form and not for
    // its case.
    EXPECT_TRUE(Web::fetchable("HTTPS://Example.org/x"));
    // Test runs reach only this machine.
    auto far = Web::get().getText("https://example.org/list.xml");
    EXPECT_TRUE(far->done());
    // The address itself is well formed, so this counts as a failure and not as a refusal,
    // although it too is known at once.
    EXPECT_FALSE(far->refused());
    EXPECT_NE(far->error().find("network is off"), std::string::npos);
    auto local = Web::get().getText("http://localhost:" + server.url("/x").substr(17));
    ASSERT_TRUE(finish(*local));
    EXPECT_EQ(local->error(), "HTTP error 404");
}

TEST_F(WebLayer, PicturesDecodeOrCountAsIncomplete) {
    server.route("/red.png", {200, bhtest::solidPng(3, 2, 255, 0, 0)});
    server.route("/junk.png", {200, "GIF89a? no"});
    auto good = Web::get().getPicture(server.url("/red.png"));
    auto junk = Web::get().getPicture(server.url("/junk.png"));
    ASSERT_TRUE(finish(*good));
    ASSERT_TRUE(finish(*junk));
    ASSERT_EQ(good->progress(), 1.f) << good->error();

    // Headers that claim more pixels than a tile could need are not decoded at all.
    std::string png = bhtest::solidPng(4, 4, 0, 0, 0);
    // A PNG stores its width in bytes 16 to 19 and its height in bytes 20 to 23, high byte first.
    // Setting the second byte of each to 1 turns 00 00 00 04 into 00 01 00 04, which is 65540.
    png[16] = png[20] = 0;
    png[17] = png[21] = 1;  // 65536 + 4 in each direction
    // The explicit length of 18 is needed because the data contains zero bytes, where a plain C
    // string would end.
    const std::string jpeg("\xFF\xD8\xFF\xE0\x00\x04..\xFF\xC0\x00\x11\x08\xFF\xF0\xFF\xF0\x03", 18);
    const std::string gif = "GIF89a\x10\x00\x10\x00";
    // The first entry spells out std::tuple so that the element type can be deduced from it; the
    // braced entries after it are converted to that type.
    for (const auto& [path, bytes, part] : {std::tuple{"/big.png", png, "larger than"}, {"/big.jpg", jpeg, "larger than"},
                                            {"/a.gif", gif, "not a PNG or JPEG"}}) {
        SCOPED_TRACE(path);
        server.route(path, {200, bytes});
        auto r = Web::get().getPicture(server.url(path));
        ASSERT_TRUE(finish(*r));
        EXPECT_LT(r->progress(), 1.f);
        EXPECT_NE(r->error().find(part), std::string::npos) << r->error();
    }
    std::shared_ptr<Texture> t = good->texture();
    ASSERT_TRUE(t && t->pixels);
    EXPECT_EQ(t->pixels->width, 3);
    EXPECT_EQ(t->pixels->height, 2);
    // Four bytes per pixel without row padding: 3 * 2 * 4 = 24.
    EXPECT_EQ(t->pixels->rgba.size(), 3u * 2u * 4u);
    EXPECT_EQ(t->pixels->rgba[0], 255);
    EXPECT_EQ(t->pixels->rgba[3], 255);
    EXPECT_EQ(good->texture(), t) << "made once";
    EXPECT_LT(junk->progress(), 1.f);
    EXPECT_EQ(junk->texture(), nullptr);
    EXPECT_NE(junk->error().find("does not decode"), std::string::npos);
}

TEST_F(WebLayer, ADroppedRequestEndsItsDownload) {
    // The last value holds the answer back for one second, which leaves time to drop the request
    // while it is in flight.
    server.route("/slow", {200, "late", "text/plain", "", 1.0});
    {
        auto r = Web::get().getText(server.url("/slow"));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Waits until the server has seen the request. Dropped any earlier, it might never have
        // connected, and there would be no closed connection to count.
        while (server.hits("/slow") == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(server.hits("/slow"), 1);
    }
    // The worker lets go of the connection well before the answer comes; the server sees it closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    // The 1.3 s sleep outlasts the 1 s delay, so the server has reached the point of answering
    // before the count is read.
    EXPECT_EQ(server.dropped(), 1);
    auto next = Web::get().getText(server.url("/slow"));
    ASSERT_TRUE(finish(*next));
    EXPECT_EQ(next->text(), "late") << "the worker goes on serving";
}

// A TLS server whose certificate no authority signed: the download fails on the certificate.
TEST_F(WebLayer, AnUnverifiedCertificateIsADownloadError) {
    if (std::system("command -v openssl > /dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl program";
    // Declared before the process guard below, so the server is stopped before the directory with
    // its key and certificate goes.
    test::TempDir dir;
    const std::string key = (dir.path / "key.pem").string(), cert = (dir.path / "cert.pem").string();
    // -nodes leaves the key without a passphrase and -subj supplies the name, so openssl asks no
    // questions that would hang the test.
    const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                             "-subj /CN=127.0.0.1 -keyout '" + key + "' -out '" + cert + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // With an empty path the URL ends in its port, so everything after the last colon is the
    // number.
    const std::string free = HttpTestServer::refusedUrl("");
    const std::string port = free.substr(free.rfind(':') + 1);
    std::string accept = "127.0.0.1:" + port;
    std::vector<std::string> args = {"openssl", "s_server", "-quiet", "-www", "-accept", accept, "-cert", cert, "-key", key};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until the process is
    // spawned. The list must end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "openssl", nullptr, nullptr, argv.data(), environ), 0);
    // Stops and reaps the server on every way out, including a failed ASSERT, which returns early.
    // It is created only after the spawn succeeded, because kill with pid 0 would signal the
    // test's own process group.
    struct Stop {
        pid_t pid;
        ~Stop() {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    } stop{pid};
    // Wait until it listens.
    bool up = false;
    // Up to 500 tries with 10 ms between them, so about 5 s at most.
    for (int i = 0; i < 500 && !up; ++i) {
        // Each try takes a new socket, since the state of a socket after a failed connect is
        // unspecified.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
        up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(up) << "the TLS server did not start";
    auto r = Web::get().getText("https://127.0.0.1:" + port + "/");
    ASSERT_TRUE(finish(*r));
    EXPECT_NE(r->error().find("certificate"), std::string::npos) << r->error();
    // No part of the body may be handed out when the certificate check fails.
    EXPECT_EQ(r->text(), "");
}

TEST(XmlReader, ElementsAttributesAndText) {
    XmlDocument doc;
    std::string error;
    ASSERT_TRUE(doc.parse("<?xml version=\"1.0\"?><games a=\"1\"><game id=\"2\">x<b>y</b><![CDATA[<z>]]></game>"
                          "<game/><other/></games>", error))
        << error;
    const XmlElement root = doc.root();
    EXPECT_EQ(root.name(), "games");
    EXPECT_EQ(root.attribute("a"), "1");
    EXPECT_EQ(root.attribute("A"), std::nullopt) << "names are case-sensitive";
    ASSERT_EQ(root.children("game").size(), 2u);
    // child() gives the first of the two games. Its text joins its own "x", the nested "y" and the
    // CDATA content, whose brackets stay literal.
    EXPECT_EQ(root.child("game").text(), "xy<z>");
    EXPECT_FALSE(root.child("Game"));
    EXPECT_FALSE(root.child("nothing").child("deeper")) << "an empty element answers empty";
    // In order: no input, an unclosed element, a mismatched end tag, two roots, no element at all,
    // and an unquoted attribute value. After each failure the root must be empty as well.
    for (const char* bad : {"", "<a>", "<a></b>", "<a/><b/>", "text only", "<a x=1/>"}) {
        SCOPED_TRACE(bad);
        XmlDocument d;
        EXPECT_FALSE(d.parse(bad, error));
        EXPECT_FALSE(d.root());
    }
}

}  // namespace
}  // namespace bh
