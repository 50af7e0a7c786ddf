#pragma once
// How long the sending and the saving may still take, as the status text says it: the sending's
// from the pace its lines have gone out at so far, the saving's from the saving ticks left.

#include <cstdint>
#include <optional>
#include <string>

namespace vigie {

// The sending's pace: fed the tick and the lines sent so far, it tells the time the lines left
// will take at the same average pace.
class SendingPace {
  public:
    // The sending of lineCount lines starts at tick.
    void start(std::int64_t tick, std::int32_t lineCount);
    // linesSent lines have gone out by tick.
    void sent(std::int64_t tick, std::int32_t linesSent);
    // Milliseconds the lines left will take; nothing before the first line has gone out.
    std::optional<std::int64_t> millisecondsLeft() const;

  private:
    std::int64_t startTick_ = 0, lastTick_ = 0;
    std::int32_t lineCount_ = 0, linesSent_ = 0;
};

// "– environ 3 min", to the nearest minute, or "– moins d'une minute" below a minute.
std::string sendingTimeLeftText(std::int64_t milliseconds);
// "– au plus 2 min", the minutes rounded up, or "– moins d'une minute" below a minute: what the
// saving can still take at most.
std::string savingTimeLeftText(std::int64_t milliseconds);

}  // namespace vigie
