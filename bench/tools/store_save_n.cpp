// store_save_n N FOLDER: opens FOLDER/settings.db, does exactly N profile saves (the ones the
// benchmark times) and exits; status 0 when every flush succeeded. For count_fsync.sh.
#include "profile_save.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    char* end = nullptr;
    const long n = argc == 3 ? std::strtol(argv[1], &end, 10) : -1;
    if (argc != 3 || *end != '\0' || n < 0 || n > 1'000'000) {
        std::fprintf(stderr, "usage: store_save_n N FOLDER   (0 <= N <= 1000000)\n");
        return 2;
    }
    const std::filesystem::path file = std::filesystem::path(argv[2]) / "settings.db";
    auto store = bh::SettingsStore::open(file, [](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
    });
    for (long i = 1; i <= n; ++i) {
        if (!bh::bench::saveProfile(*store, static_cast<int32_t>(i))) {
            std::fprintf(stderr, "save %ld of %ld failed\n", i, n);
            return 1;
        }
    }
    std::printf("%ld saves to %s\n", n, file.c_str());
    return 0;
}
