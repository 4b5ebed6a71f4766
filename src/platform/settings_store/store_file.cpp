#include "platform/settings_store/store_file.h"

#include <array>
#include <ctime>
#include <system_error>

namespace bh::settings_store {
namespace {

namespace fs = std::filesystem;

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

fs::path withSuffix(const fs::path& file, const std::string& suffix) {
    fs::path out = file;
    out += suffix;
    return out;
}

constexpr std::array<const char*, 3> kSuffixes{"", "-wal", "-shm"};

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

}  // namespace

bool anyStoreFileExists(const fs::path& file) { return present(file) || present(withSuffix(file, "-wal")); }

bool moveAside(const fs::path& file, std::string& movedTo, std::string& error) {
    const fs::path base = withSuffix(file, ".corrupt-" + timestamp());
    fs::path target;
    for (int n = 1; target.empty(); ++n) {
        // (Appending rather than `"." + std::to_string(n)`, which trips GCC 12's -Wrestrict at -O3.)
        std::string counter = ".";
        counter += std::to_string(n);
        const fs::path candidate = n == 1 ? base : withSuffix(base, counter);
        bool taken = false;
        for (const char* suffix : kSuffixes) taken = taken || present(withSuffix(candidate, suffix));
        if (!taken) target = candidate;
    }
    // The database first: a -wal left behind without it could be replayed into the new, empty file,
    // so a failure on any of the three is reported.
    for (const char* suffix : kSuffixes) {
        const fs::path from = withSuffix(file, suffix);
        if (!present(from)) continue;
        std::error_code ec;
        fs::rename(from, withSuffix(target, suffix), ec);
        if (ec) {
            error = "moving " + from.string() + ": " + ec.message();
            return false;
        }
    }
    movedTo = target.string();
    return true;
}

}  // namespace bh::settings_store
