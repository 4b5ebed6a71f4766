// Runs a scenario text from C++ the way the command line runs a file, capturing what it prints.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runner/scenario.h"

namespace bhtest {

/// The exit status of a scenario run and what it printed.
struct Outcome {
    int status = -1;
    std::string out, err;
};

/// Writes `text` to `file` and runs it with `options` (their file is set to `file`).
inline Outcome runScenarioText(const std::filesystem::path& file, const std::string& text,
                               bh::ScenarioOptions options) {
    std::ofstream(file, std::ios::binary) << text;
    options.file = file;
    Outcome o;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    o.status = bh::runScenario(options);
    o.out = ::testing::internal::GetCapturedStdout();
    o.err = ::testing::internal::GetCapturedStderr();
    return o;
}

inline bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

}  // namespace bhtest
