// Device facts and opening addresses in the system browser.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/engine/content.h"
#include "platform/engine/world.h"
#include "platform/web.h"

extern char** environ;

namespace bh {

namespace {

int64_t systemMemoryMB() {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<int64_t>(pages) * pageSize / (1024 * 1024);
}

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
    if (!Web::fetchable(address)) {
        log_.write("Refused to open \"" + address + "\": only http and https addresses are opened");
        return false;
    }
    opened_.push_back(address);
    log_.write("Opening " + address);
    if (options_.browserCommand.empty()) return true;

    // Reap browsers started earlier that have finished.
    browserPids_.erase(std::remove_if(browserPids_.begin(), browserPids_.end(),
                                      [](int pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
                       browserPids_.end());
    // The address is the program's single argument; no shell sees it.
    std::string program = options_.browserCommand;
    std::string arg = address;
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
