// The game's analytics events: the level events and the forwarder that scene bindings use.
#pragma once

#include <string>

#include "platform/engine.h"

namespace bh {

/// "level_" + n + "_start" / "_complete" / "_failed", n in plain decimal.
std::string levelStartEvent(int level);
std::string levelCompleteEvent(int level);
std::string levelFailedEvent(int level);

/// Sends an event through the ad service, which owns the analytics connection. Without an ad
/// service the event is not sent and a log line says so.
void sendEvent(const std::string& name);

/// Sends the event named by a scene binding, without parameters.
class LogEvent : public Component {
public:
    void EventLog(const std::string& str) { sendEvent(str); }
    static void describe(TypeBuilder<LogEvent>& t);
};

}  // namespace bh
