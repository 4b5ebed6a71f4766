// The analytics checks of scenario files: expect-event, expect-no-event and expect-event-count look
// at the events sent since the start of the run or the last `mark`.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "platform/analytics_sdk.h"
#include "runner/scenario_internal.h"

namespace bh::scenario_detail {

namespace {

constexpr double kRelativeTolerance = 1e-9;
constexpr size_t kShown = 3;  // events a failure message shows
constexpr size_t kMany = std::numeric_limits<size_t>::max();

// Where the window of the event checks starts: an event number (Analytics::firstKept counts alike).
struct EventWindow {
    uint64_t first = 0;
};

// One KEY=VALUE of expect-event.
struct WantedParameter {
    std::string key, value;
    std::optional<double> number;  // VALUE read as a number, when it is one
};

WantedParameter parseWanted(const std::string& arg) {
    const size_t eq = arg.find('=');
    if (eq == std::string::npos)
        throw ScenarioSyntaxError("expected a parameter written KEY=VALUE, found " + inQuotes(arg));
    if (eq == 0) throw ScenarioSyntaxError("expected a parameter name before '=', found " + inQuotes(arg));
    WantedParameter w{arg.substr(0, eq), arg.substr(eq + 1), std::nullopt};
    try {
        w.number = scenarioNumber(w.value, "a number");
    } catch (const ScenarioSyntaxError&) {
        // Not a number: it can only match text parameters.
    }
    return w;
}

bool sameNumber(double want, double have) {
    return want == have || std::fabs(want - have) <= kRelativeTolerance * std::max(std::fabs(want), std::fabs(have));
}

bool hasParameter(const AnalyticsEvent& e, const WantedParameter& w) {
    return std::any_of(e.parameters.begin(), e.parameters.end(), [&](const AnalyticsParameter& p) {
        if (p.name != w.key) return false;
        if (const auto* text = std::get_if<std::string>(&p.value)) return *text == w.value;
        return w.number && sameNumber(*w.number, std::get<double>(p.value));
    });
}

size_t matchedCount(const AnalyticsEvent& e, const std::vector<WantedParameter>& wanted) {
    return static_cast<size_t>(
        std::count_if(wanted.begin(), wanted.end(), [&](const WantedParameter& w) { return hasParameter(e, w); }));
}

using Events = std::vector<const AnalyticsEvent*>;

// The events of the window, all or those named `name`.
Events windowEvents(ScenarioRun& run, const std::string* name = nullptr) {
    const Analytics& a = run.engine().service<Analytics>();
    const auto& kept = a.events();
    Events out;
    for (uint64_t n = std::max(run.state<EventWindow>().first, a.firstKept()); n < a.logged(); ++n) {
        const AnalyticsEvent& e = kept[static_cast<size_t>(n - a.firstKept())];
        if (!name || e.name == *name) out.push_back(&e);
    }
    return out;
}

// ---- messages ----

// A number in full: the shortest text that reads back as the same 64-bit value.
std::string exactNumber(double v) {
    if (!std::isfinite(v)) return formatNumber(v);
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : formatNumber(v);
}

std::string shownEvent(const AnalyticsEvent& e) {
    std::string s = inQuotes(e.name);
    if (e.parameters.empty()) return s;
    s += " (";
    for (size_t i = 0; i < e.parameters.size(); ++i) {
        const AnalyticsParameter& p = e.parameters[i];
        if (i) s += ", ";
        s += p.name + "=";
        if (const auto* text = std::get_if<std::string>(&p.value)) s += inQuotes(*text);
        else s += exactNumber(std::get<double>(p.value));
    }
    return s + ")";
}

// Up to kShown events, and how many more there are.
std::string shownEvents(const Events& events) {
    std::string s;
    for (size_t i = 0; i < events.size() && i < kShown; ++i) s += (i ? "; " : "") + shownEvent(*events[i]);
    if (events.size() > kShown) s += "; and " + std::to_string(events.size() - kShown) + " more";
    return s;
}

std::string eventCount(size_t n) { return n == 1 ? "1 event" : std::to_string(n) + " events"; }

// An argument as a scenario line would write it.
std::string asWritten(const std::string& arg) {
    const bool plain = !arg.empty() && arg.find_first_of(" \t#\"\\") == std::string::npos;
    return plain ? arg : inQuotes(arg);
}

// What the window holds when no event of the name is in it: nothing, or the last events sent.
std::string noneOfName(const Events& window) {
    if (window.empty()) return "no event at all";
    const Events last(window.end() - static_cast<std::ptrdiff_t>(std::min(window.size(), kShown)), window.end());
    return "none among " + eventCount(window.size()) + " (the last: " + shownEvents(last) + ")";
}

// ---- the commands ----

ScenarioCommand command(std::string name, std::string usage, size_t minArgs, size_t maxArgs, ScenarioParser parse) {
    return ScenarioCommand{std::move(name), std::move(usage), ScenarioPhase::Step, minArgs, maxArgs, std::move(parse), {}};
}

ScenarioAction expectEvent(const ScenarioArgs& a) {
    std::vector<WantedParameter> wanted;
    std::string with;
    for (size_t i = 1; i < a.size(); ++i) {
        wanted.push_back(parseWanted(a[i]));
        with += (i == 1 ? " with " : " ") + asWritten(a[i]);
    }
    return [name = a[0], wanted, with](ScenarioRun& run) {
        const Events named = windowEvents(run, &name);
        const bool found = std::any_of(named.begin(), named.end(),
                                       [&](const AnalyticsEvent* e) { return matchedCount(*e, wanted) == wanted.size(); });
        run.check(found, [&] {
            std::string m = "expected the event " + inQuotes(name) + with + " " + run.windowText() + ", found ";
            if (named.empty()) return m + noneOfName(windowEvents(run));
            // The events of that name that come closest: most of the wanted parameters first.
            Events nearest = named;
            std::stable_sort(nearest.begin(), nearest.end(), [&](const AnalyticsEvent* x, const AnalyticsEvent* y) {
                return matchedCount(*x, wanted) > matchedCount(*y, wanted);
            });
            return m + eventCount(named.size()) + " of that name without those parameters: " + shownEvents(nearest);
        });
    };
}

ScenarioAction expectNoEvent(const ScenarioArgs& a) {
    return [name = a[0]](ScenarioRun& run) {
        const Events named = windowEvents(run, &name);
        run.check(named.empty(), [&] {
            return "expected no event " + inQuotes(name) + " " + run.windowText() + ", found " + eventCount(named.size()) +
                   ": " + shownEvents(named);
        });
    };
}

ScenarioAction expectEventCount(const ScenarioArgs& a) {
    const int64_t want = scenarioInteger(a[1], "a count of events", 0);
    return [name = a[0], want](ScenarioRun& run) {
        const Events named = windowEvents(run, &name);
        run.check(static_cast<int64_t>(named.size()) == want, [&] {
            std::string m = "expected " + eventCount(static_cast<size_t>(want)) + " " + inQuotes(name) + " " +
                            run.windowText() + ", found ";
            if (named.empty()) return m + noneOfName(windowEvents(run));
            return m + std::to_string(named.size()) + ": " + shownEvents(named);
        });
    };
}

}  // namespace

void addEventCommands(std::map<std::string, ScenarioCommand>& table) {
    for (ScenarioCommand c : {
             command("expect-event", "expect-event NAME [KEY=VALUE ...]", 1, kMany, expectEvent),
             command("expect-no-event", "expect-no-event NAME", 1, 1, expectNoEvent),
             command("expect-event-count", "expect-event-count NAME N", 2, 2, expectEventCount),
         })
        table[c.name] = std::move(c);

    // The window opens at the start of the run and again at every mark. The table is filled once
    // per process, and so is this handler registered.
    registerScenarioMarkHandler(
        [](ScenarioRun& run) {
            Analytics& a = run.engine().service<Analytics>();
            run.state<EventWindow>().first = a.logged();
            a.keepFrom(a.logged());  // memory keeps the window's events, however long the run
        });
}

}  // namespace bh::scenario_detail
