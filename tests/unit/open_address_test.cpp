// Opening addresses in the system browser: only absolute http(s) addresses with a host, percent-
// encoded, reach the opener, as its one argument.
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "engine_test_support.h"

namespace bhtest {
namespace {

// Runs the address check on its own over a table of cases, then drives openAddress through a
// started engine whose browser command is a shell script in the test's directory. The script
// writes what it received to a file, so the engine's list, its log and the real argument are all
// compared with one expected string.
class OpenAddressTest : public EngineTest {};

TEST_F(OpenAddressTest, OnlyWebAddressesWithAHostAreAccepted) {
    struct Case {
        const char* address;
        bool web;
    };
    // The scheme's case doesn't matter, but a host must come before any port or path, and a port
    // must be all digits.
    const Case cases[] = {
        {"https://backhoe.games/Privacy.html", true},
        {"HTTP://Backhoe.Games", true},
        {"https://user@backhoe.games:8443/a?b=c#d", true},
        {"http://[::1]:8080/", true},
        {"https://bäckhoe.games/", true},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"https://:80/", false},
        {"https://host:80x/", false},
        {"https://a b/", false},
        {"https://a.b/\n", false},
        {"https://a;rm/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"//backhoe.games/", false},
        {"backhoe.games", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(bh::isWebAddress(c.address), c.web) << c.address;
}

TEST_F(OpenAddressTest, TheOpenerGetsOneArgumentWithEverythingOutsideTheUriSetEncoded) {
    // A stand-in opener that records how many arguments it got and the first one.
    const auto record = dir / "opened.txt";
    const auto opener = dir / "opener.sh";
    write("opener.sh", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record.string() + "'\n");
    ::chmod(opener.c_str(), 0755);
    bh::Engine::Options o;
    o.browserCommand = opener.string();
    scene("Main", R"([{"name": "A"}])");
    start(o);

    // Valid escapes such as %20 and %41 must not be encoded twice, while the % of %zz starts no
    // escape and becomes %25. The é becomes its two UTF-8 bytes, %C3%A9.
    const std::string address = "https://backhoe.games/a\"$(touch%20x)`id`|<>\\^{}é?q=1&r=%41%zz#top";
    ASSERT_TRUE(eng().openAddress(address));
    const std::string expected =
        "https://backhoe.games/a%22$(touch%20x)%60id%60%7C%3C%3E%5C%5E%7B%7D%C3%A9?q=1&r=%41%25zz#top";
    ASSERT_EQ(eng().openedAddresses().size(), 1u);
    EXPECT_EQ(eng().openedAddresses()[0], expected);
    EXPECT_NE(logLineWith("Opening " + expected), "");

    // The record may not exist yet when openAddress returns, so poll for up to about 5 s (500
    // waits of 10 ms).
    std::string got;
    for (int i = 0; i < 500 && got.empty(); ++i) {
        std::ifstream in(record);
        std::getline(in, got);
        if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(got, "1|" + expected);

    // With over 1000 characters refused, a line under 200 means the log cuts the address short.
    const std::string refused(1000, 'x');
    EXPECT_FALSE(eng().openAddress("file:///" + refused));
    const std::string line = logLineWith("Refused to open");
    EXPECT_LT(line.size(), 200u) << line;
}

}  // namespace
}  // namespace bhtest
