// Device facts and opening addresses in the system browser.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/engine/content.h"
#include "platform/engine/world.h"
#include "platform/web.h"

// POSIX leaves this declaration to the program. openAddress passes it on, so the browser inherits
// this process's environment.
extern char** environ;

namespace bh {

namespace {

int64_t systemMemoryMB() {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it cannot tell; the result 0 then stands for an unknown size.
    if (pages <= 0 || pageSize <= 0) return 0;
    // Widened before multiplying, so a 32-bit long cannot overflow: 2097152 pages of 4096 bytes
    // give 8192.
    return static_cast<int64_t>(pages) * pageSize / (1024 * 1024);
}

bool unreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool subDelim(unsigned char c) { return std::strchr("!$&'()*+,;=", c) != nullptr && c != 0; }
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Characters outside the URI set (quotes, '<', '>', '\', '^', '`', '{', '|', '}' and every byte of
// non-ASCII text) become %XX; so does a '%' that starts no %XX. (Blanks and control characters never
// get here: isWebAddress refuses them.)
std::string percentEncoded(const std::string& a) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto c = static_cast<unsigned char>(a[i]);
        const bool keep = unreserved(c) || subDelim(c) || std::strchr(":/?#[]@", c) != nullptr ||
                          (c == '%' && i + 2 < a.size() && isHex(a[i + 1]) && isHex(a[i + 2]));
        if (keep && c != 0) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

bool isWebAddress(const std::string& address) { return Web::fetchable(address); }

const DeviceInfo& Engine::device() {
    if (!device_) {
        DeviceInfo d;
        d.memoryMB = options_.memoryMB ? *options_.memoryMB : systemMemoryMB();
        d.platform = "Linux";
        d.applicationId = content_->applicationId();
        // Stored only once complete: if applicationId() throws, the next call starts again.
        device_ = d;
    }
    return *device_;
}

bool Engine::openAddress(const std::string& address) {
    if (!Web::fetchable(address)) {
        log_.write("Refused to open \"" + clipText(address) + "\": only http and https addresses are opened");
        return false;
    }
    const std::string encoded = percentEncoded(address);
    opened_.push_back(encoded);
    log_.write("Opening " + encoded);
    if (options_.browserCommand.empty()) return true;

    // Reap browsers started earlier that have finished.
    browserPids_.erase(std::remove_if(browserPids_.begin(), browserPids_.end(),
                                      [](int pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
                       browserPids_.end());
    // The address is the program's single argument; no shell sees it.
    std::string program = options_.browserCommand;
    std::string arg = encoded;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (err != 0) {
        log_.write("Could not start " + program + ": " + std::strerror(err));
        return true;
    }
    browserPids_.push_back(pid);
    return true;
}

}  // namespace bh
