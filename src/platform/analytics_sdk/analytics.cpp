// The analytics service: events in memory, the JSON lines record file and the asynchronous check.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <nlohmann/json.hpp>

#include "platform/analytics_sdk.h"

namespace bh {

namespace fs = std::filesystem;

// Appends whole lines to the record file, after the lines of earlier runs. Lines that could not be written
// wait and go first once the file takes lines again, so the record has no gaps, and a write that
// failed halfway is cut back so the file never holds a partial line.
class Analytics::RecordWriter {
public:
    explicit RecordWriter(fs::path path) : path_(std::move(path)) {}
    ~RecordWriter() { close(); }
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    /// Queues one line and writes every waiting line; false with the reason when the file refused.
    bool append(std::string line, std::string& error) {
        waiting_.push_back(std::move(line));
        if (fd_ < 0 && !open(error)) return false;
        while (!waiting_.empty()) {
            if (!writeAll(waiting_.front(), error)) return false;
            written_ += static_cast<off_t>(waiting_.front().size());
            waiting_.pop_front();
        }
        return true;
    }

private:
    bool open(std::string& error) {
        // Non-blocking, so that a pipe in the file's place fails instead of stalling the game.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
        if (fd_ < 0) {
            error = std::strerror(errno);
            return false;
        }
        // Whole lines end where the file ends now; a failed write is cut back to here.
        struct stat st {};
        written_ = (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) ? st.st_size : 0;
        return true;
    }

    bool writeAll(const std::string& line, std::string& error) {
        const char* p = line.data();
        size_t left = line.size();
        while (left > 0) {
            const ssize_t n = ::write(fd_, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = n < 0 ? std::strerror(errno) : "nothing could be written";
                cutBack();
                close();
                return false;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
        return true;
    }

    // Drops the part of a line that a failed write left at the end of the file.
    void cutBack() {
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > written_) {
            if (::ftruncate(fd_, written_) != 0) {
                // Nothing more can be done here; the reason of the write failure is already reported.
            }
        }
    }

    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    fs::path path_;
    int fd_ = -1;
    off_t written_ = 0;     // bytes of whole lines in the file
    std::deque<std::string> waiting_;
};

namespace {

std::string recordLine(uint64_t frame, const AnalyticsEvent& event) {
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    for (const AnalyticsParameter& p : event.parameters)
        std::visit([&](const auto& v) { params[p.name] = v; }, p.value);
    nlohmann::ordered_json line;
    line["frame"] = frame;
    line["event"] = event.name;
    line["params"] = std::move(params);
    // Text that is not UTF-8 is written with replacement characters rather than refused.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

Analytics::Analytics() : engine_(&Engine::get()) {
    if (!engine_->options().dataDir.empty()) recordPath_ = engine_->options().dataDir / "analytics.jsonl";
    engine_->addLayer(this);
}

Analytics::~Analytics() { engine_->removeLayer(this); }

Analytics& Analytics::get() { return engine().service<Analytics>(); }

void Analytics::checkDependencies(std::function<void(int status)> done) {
    if (!done) return;
    pending_.push_back(PendingCheck{engine_->frameCount(), dependencyStatus_, std::move(done)});
}

void Analytics::setCollectionEnabled(bool on) { collection_ = on; }

void Analytics::logEvent(const std::string& name, std::vector<AnalyticsParameter> parameters) {
    AnalyticsEvent event{name, std::move(parameters)};
    std::string line = collection_ && !recordPath_.empty() ? recordLine(engine_->frameCount(), event) : "";
    events_.push(std::move(event));
    if (line.empty()) return;
    std::string error;
    try {
        if (!writer_) writer_ = std::make_unique<RecordWriter>(recordPath_);
        if (writer_->append(std::move(line), error)) return;
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (failureLogged_) return;
    failureLogged_ = true;
    engine_->log().write("analytics: cannot write " + recordPath_.string() + " (" + error +
                         "); the events are kept and written once the file takes them");
}

void Analytics::frameEnd() {
    // Checks asked for in an earlier frame report now; checks that their callbacks start wait for
    // the next frame.
    const uint64_t now = engine_->frameCount();
    std::vector<PendingCheck> due, later;
    for (PendingCheck& c : pending_) (c.frame < now ? due : later).push_back(std::move(c));
    pending_ = std::move(later);
    for (PendingCheck& c : due) engine_->guarded("checkDependencies", nullptr, [&] { c.done(c.status); });
}

}  // namespace bh
