// The analytics service: named events with text or number parameters.
//
// Memory keeps the last kKeptEvents events of the run, in order (and every event from a pinned one
// on, see keepFrom). While collection is on (the game turns it on
// once the dependency check has passed), each event is also
// appended as one JSON line to `analytics.jsonl` in the engine's data folder (nothing is written
// when the engine has no data folder). The record holds frame numbers, never wall-clock times, so
// the same scenario and seed give the same record. A file that cannot be written is reported once
// in the game log and the game goes on; the events wait in memory until it takes them.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/engine/world.h"

namespace bh {

/// A parameter value: text or a 64-bit float.
using AnalyticsValue = std::variant<std::string, double>;

struct AnalyticsParameter {
    std::string name;
    AnalyticsValue value;
};

struct AnalyticsEvent {
    std::string name;
    std::vector<AnalyticsParameter> parameters;  // in the order they were given
};

class Analytics : private EngineLayer {
public:
    /// Made by Engine::service<Analytics>(); use Analytics::get().
    Analytics();
    ~Analytics() override;
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    /// The running engine's instance: engine().service<Analytics>().
    static Analytics& get();

    /// Checks the device's prerequisites and fixes what it can. Asynchronous: `done(status)` runs on
    /// the main thread at the end of the next frame, never inside this call; status 0 means the
    /// service is available. A `done` that captures a component should hold it by Ref.
    void checkDependencies(std::function<void(int status)> done);

    /// Turns writing events to the record file on or off; off until the game turns it on.
    void setCollectionEnabled(bool on);
    /// Whether events are written to the record file.
    bool collectionEnabled() const { return collection_; }

    /// Logs an event by name with optional parameters (kept in the given order).
    void logEvent(const std::string& name, std::vector<AnalyticsParameter> parameters = {});

    static constexpr size_t kKeptEvents = 1000;
    /// The last events logged in this run, in order, whether collection was on or not; the first is
    /// event number firstKept() (0-based, counted from the start of the run).
    const std::deque<AnalyticsEvent>& events() const { return events_.items(); }
    uint64_t firstKept() const { return events_.first(); }
    /// How many events were logged in the run.
    uint64_t logged() const { return events_.total(); }
    /// Keeps every event from number `n` on in memory until the next call (the scenario runner pins
    /// the events since its last mark); keepFrom(UINT64_MAX) releases the pin.
    void keepFrom(uint64_t n) { events_.keepFrom(n); }

    /// Stand-in control: the status that checks started from now on report (default 0).
    void setDependencyStatus(int status) { dependencyStatus_ = status; }

private:
    struct PendingCheck {
        uint64_t frame;  // frame in which the check was asked for
        int status;
        std::function<void(int)> done;
    };
    class RecordWriter;

    void frameEnd() override;
    const char* layerName() const override { return "analytics"; }

    Engine* engine_;
    std::filesystem::path recordPath_;  // empty: the engine has no data folder
    std::unique_ptr<RecordWriter> writer_;
    KeptWindow<AnalyticsEvent, kKeptEvents> events_;
    std::vector<PendingCheck> pending_;
    int dependencyStatus_ = 0;
    bool collection_ = false;
    bool failureLogged_ = false;
};

}  // namespace bh
