// The log and the analytics record keep a bounded window in memory; the files keep everything, and a
// pinned window (the scenario runner's mark) is kept whole.
#include <fstream>

#include "engine_test_support.h"
#include "platform/analytics_sdk.h"

namespace bhtest {
namespace {

class MemoryWindowTest : public EngineTest {
protected:
    bh::Engine& startWithData() {
        bh::Engine::Options o;
        o.dataDir = dir / "data";
        scene("Main", R"([{"name": "A"}])");
        return start(o);
    }
    size_t fileLines(const std::string& name) {
        std::ifstream in(dir / "data" / name);
        size_t n = 0;
        for (std::string l; std::getline(in, l);) ++n;
        return n;
    }
};

TEST_F(MemoryWindowTest, TheLogKeepsItsLastLinesInMemoryAndEveryLineInItsFile) {
    bh::Log& log = startWithData().log();
    const uint64_t before = log.written();
    const size_t total = 3 * bh::Log::kKeptLines;
    for (size_t i = 0; i < total; ++i) log.write("line " + std::to_string(i));
    EXPECT_EQ(log.lines().size(), bh::Log::kKeptLines);
    EXPECT_EQ(log.written(), before + total);
    EXPECT_EQ(log.lines().back(), "line " + std::to_string(total - 1));
    EXPECT_EQ(log.line(log.firstKept()), log.lines().front());
    EXPECT_EQ(fileLines("backhoe.log"), before + total);

    // A pin keeps every line from it on, however many follow; releasing it trims again.
    const uint64_t pin = log.written();
    log.keepFrom(pin);
    log.write("pinned");
    for (size_t i = 0; i < total; ++i) log.write("after " + std::to_string(i));
    EXPECT_EQ(log.line(pin), "pinned");
    EXPECT_EQ(log.firstKept(), pin);
    log.keepFrom(UINT64_MAX);
    EXPECT_EQ(log.lines().size(), bh::Log::kKeptLines);
}

TEST_F(MemoryWindowTest, AnalyticsKeepsItsLastEventsInMemoryAndEveryEventInTheRecord) {
    startWithData();
    bh::Analytics& a = bh::Analytics::get();
    a.setCollectionEnabled(true);
    const size_t total = 3 * bh::Analytics::kKeptEvents;
    for (size_t i = 0; i < total; ++i) a.logEvent("e" + std::to_string(i), {{"n", static_cast<double>(i)}});
    EXPECT_EQ(a.events().size(), bh::Analytics::kKeptEvents);
    EXPECT_EQ(a.logged(), total);
    EXPECT_EQ(a.events().back().name, "e" + std::to_string(total - 1));
    EXPECT_EQ(fileLines("analytics.jsonl"), total);

    a.keepFrom(a.logged());
    for (size_t i = 0; i < total; ++i) a.logEvent("p");
    EXPECT_EQ(a.events().size(), total);
    EXPECT_EQ(a.firstKept(), total);
}

}  // namespace
}  // namespace bhtest
