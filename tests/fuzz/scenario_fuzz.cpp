// Fuzz target: the scenario parser on a whole file of any bytes, over the game's real registry.
// Malformed input must come back as error lines; a crash, a sanitizer report or an exception is a
// fault.
#include <cstdint>
#include <string_view>

#include "platform/engine.h"
#include "runner/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bh::registerAllTypes();
    bh::parseScenario(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.scenario");
    return 0;
}
