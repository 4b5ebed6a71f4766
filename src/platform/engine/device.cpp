// Device facts and opening addresses in the system browser.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/engine/content.h"
#include "platform/engine/world.h"

extern char** environ;

namespace bh {

namespace {

int64_t systemMemoryMB() {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<int64_t>(pages) * pageSize / (1024 * 1024);
}

bool startsWithNoCase(const std::string& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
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

bool isWebAddress(const std::string& a) {
    size_t rest = 0;
    if (startsWithNoCase(a, "http://")) rest = 7;
    else if (startsWithNoCase(a, "https://")) rest = 8;
    else return false;
    const size_t end = std::min(a.find_first_of("/?#", rest), a.size());
    std::string host = a.substr(rest, end - rest);
    if (const size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);  // user info
    if (!host.empty() && host[0] == '[') {                                                 // an IPv6 literal
        const size_t close = host.find(']');
        if (close == std::string::npos || close < 3) return false;
        host = host.substr(1, close - 1);
        return std::all_of(host.begin(), host.end(), [](char c) { return isHex(c) || c == ':' || c == '.'; });
    }
    if (const size_t colon = host.find(':'); colon != std::string::npos) {
        const std::string port = host.substr(colon + 1);
        if (!std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return false;
        host.erase(colon);
    }
    // Blanks and control characters end an address wherever they come from: refused, not encoded.
    if (std::any_of(a.begin(), a.end(), [](char ch) {
            const auto c = static_cast<unsigned char>(ch);
            return c <= 0x20 || c == 0x7f;
        }))
        return false;
    // Host names: letters, digits, '-', '.', '_', '~', percent escapes and non-ASCII (international) text.
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return unreserved(c) || c == '%' || c >= 0x80;
    });
}

namespace {
}  // namespace

const DeviceInfo& Engine::device() {
    if (!device_) {
        DeviceInfo d;
        d.memoryMB = options_.memoryMB ? *options_.memoryMB : systemMemoryMB();
        d.platform = "Linux";
        d.applicationId = content_->applicationId();
        device_ = d;
    }
    return *device_;
}

bool Engine::openAddress(const std::string& address) {
    if (!isWebAddress(address)) {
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
