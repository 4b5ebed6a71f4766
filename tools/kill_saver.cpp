// One launch for the kill test (tools/kill_test.sh): starts the game headless on the data folder
// given, prints the coins the profile loaded ("loaded N"), then adds one coin at a time through the
// profile, printing "saved N" after each set has returned (the save is acknowledged), until it is
// killed.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/preferences.h"
#include "platform/engine.h"
#include "platform/settings_store.h"

namespace {
void say(const std::string& line) {
    const std::string text = line + "\n";
    // One write per line, straight to the pipe: a line printed is a line the test reads.
    if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATA_DIR\n", argv[0]);
        return 2;
    }
    bh::Engine::Options o;
    o.dataDir = argv[1];
    bh::Engine engine(o);
    bh::Preferences& profile = bh::Preferences::Instance();
    say("loaded " + std::to_string(profile.Cash()));
    for (;;) {
        profile.setCash(profile.Cash() + 1);
        if (!engine.store().saveProblem().empty()) {
            say("failed " + engine.store().saveProblem());
            return 1;
        }
        say("saved " + std::to_string(profile.Cash()));
    }
}
