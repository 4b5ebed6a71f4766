/*
 * Builds the level event names and hands events to the ad service, which is looked up again for
 * each event.
 */
#include "app/analytics_events.h"

#include "ads/max_mediation.h"

namespace bh {

// Level 3 gives "level_3_start"; the number is neither padded nor checked.
std::string levelStartEvent(int level) { return "level_" + std::to_string(level) + "_start"; }
std::string levelCompleteEvent(int level) { return "level_" + std::to_string(level) + "_complete"; }
std::string levelFailedEvent(int level) { return "level_" + std::to_string(level) + "_failed"; }

void sendEvent(const std::string& name) {
    if (MaxMediation* ads = MaxMediation::Instance())
        ads->EventLog(name);
    else
        logLine("No ad service: event " + name + " not sent");
}

void LogEvent::describe(TypeBuilder<LogEvent>& t) { t.op("EventLog", &LogEvent::EventLog); }

}  // namespace bh
