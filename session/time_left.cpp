#include "session/time_left.h"

#include <algorithm>

namespace vigie {
namespace {

constexpr std::int64_t Minute = 60'000;
// En dash, with a blank either side once the caller has put the one before it.
constexpr const char* Dash = "\u2013 ";
constexpr const char* UnderAMinute = "\u2013 moins d'une minute";

}  // namespace

void SendingPace::start(std::int64_t tick, std::int32_t lineCount) {
    startTick_ = lastTick_ = tick;
    lineCount_ = lineCount;
    linesSent_ = 0;
}

void SendingPace::sent(std::int64_t tick, std::int32_t linesSent) {
    lastTick_ = tick;
    linesSent_ = linesSent;
}

std::optional<std::int64_t> SendingPace::millisecondsLeft() const {
    if (linesSent_ <= 0)
        return std::nullopt;
    const std::int64_t left = std::max<std::int64_t>(0, lineCount_ - linesSent_);
    const std::int64_t elapsed = std::max<std::int64_t>(0, lastTick_ - startTick_);
    // Average pace so far: a line that waited on the port counts as much as it took.
    return left * elapsed / linesSent_;
}

std::string sendingTimeLeftText(std::int64_t milliseconds) {
    if (milliseconds < Minute)
        return UnderAMinute;
    // Nearest minute, halves up: 89 s is "environ 1 min", 90 s "environ 2 min".
    const std::int64_t minutes = (milliseconds + Minute / 2) / Minute;
    return std::string(Dash) + "environ " + std::to_string(minutes) + " min";
}

std::string savingTimeLeftText(std::int64_t milliseconds) {
    if (milliseconds < Minute)
        return UnderAMinute;
    // An upper bound: rounded up, so that it is never exceeded.
    const std::int64_t minutes = (milliseconds + Minute - 1) / Minute;
    return std::string(Dash) + "au plus " + std::to_string(minutes) + " min";
}

}  // namespace vigie
