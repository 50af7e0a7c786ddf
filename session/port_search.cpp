/*
 * Searches for the device by opening every candidate port at once with the same settings and
 * keeping those that opened. The same bytes are sent to each open port, and what each one receives
 * is gathered in its own buffer until one buffer holds a wake-up reply. take() then hands that
 * port over and closes the others. A port that fails along the way is reported through leftAside_
 * and dropped. When the last one is dropped, its error is raised as a failure of the user's own
 * port would be.
 */
#include "session/port_search.h"

#include <exception>
#include <utility>

#include "core/text.h"
#include "session/device_link.h"

namespace vigie {
namespace {

// A RuntimeError is copied as it is. Any other exception becomes err::Internal carrying its what()
// text, so callers only ever handle RuntimeError.
RuntimeError asRuntimeError(const std::exception& e) {
    if (auto* r = dynamic_cast<const RuntimeError*>(&e))
        return *r;
    return RuntimeError(err::Internal, "vigie-k7", e.what());
}

// Used in cleanup paths (closeAll, after a failed port), where a second error must not escape and
// hide the first one.
void closeQuietly(SerialPort& port) {
    try {
        if (port.portOpen())
            port.setPortOpen(false);
    } catch (const std::exception&) {
    }
}

}  // namespace

// Accepts only one to three digits after trimming: "12" gives 12, while "3 - In Use" and "1234"
// give 0. The length limit keeps std::stoi in range.
int plainPortNumber(std::string_view entry) {
    const std::string text = trimSpaces(entry);
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoi(text);
}

PortSearch::PortSearch(SerialPortFactory makePort, LeftAside leftAside)
    : makePort_(std::move(makePort)), leftAside_(std::move(leftAside)) {}

PortSearch::~PortSearch() {
    closeAll();
}

std::optional<RuntimeError> PortSearch::open(const std::vector<Candidate>& candidates,
                                             const std::string& settings) {
    // Each search starts afresh: ports from an earlier search are closed and the tried list is
    // emptied.
    closeAll();
    tried_.clear();
    std::optional<RuntimeError> lastError;
    for (const Candidate& candidate : candidates) {
        try {
            std::unique_ptr<SerialPort> port = makePort_();
            port->setCommPort(static_cast<std::int16_t>(candidate.number));
            port->setSettings(settings);
            port->setInputLen(0);
            port->setPortOpen(true);
            ports_.push_back(Searched{candidate, std::move(port), ""});
            tried_.push_back(candidate);
        } catch (const std::exception& e) {
            // One candidate's failure does not stop the others. Only the last error is kept, and
            // it is returned only when no port opened.
            lastError = asRuntimeError(e);
            leftAside_(candidate, *lastError);
        }
    }
    if (!ports_.empty())
        return std::nullopt;
    return lastError;
}

std::string PortSearch::triedPorts() const {
    std::string text;
    for (const Candidate& port : tried_)
        text += (text.empty() ? "COM" : ", COM") + std::to_string(port.number);
    return text;
}

void PortSearch::forEachPort(const std::function<void(Searched&)>& operation) {
    std::optional<RuntimeError> lastError;
    // The iterator advances only on success. On failure, erase() returns the next element, so no
    // port is skipped.
    for (auto it = ports_.begin(); it != ports_.end();) {
        try {
            operation(*it);
            ++it;
        } catch (const std::exception& e) {
            lastError = asRuntimeError(e);
            leftAside_(it->port, *lastError);
            closeQuietly(*it->serialPort);
            it = ports_.erase(it);
        }
    }
    // A search whose every port has gone away fails as the user's own port would.
    if (ports_.empty() && lastError)
        throw *lastError;
}

void PortSearch::sendToAll(std::string_view bytes) {
    forEachPort([&](Searched& searched) {
        if (searched.serialPort->portOpen())
            searched.serialPort->output(std::string(bytes));
    });
}

std::optional<std::size_t> PortSearch::readAll(std::size_t bufferLimit) {
    forEachPort([&](Searched& searched) {
        searched.received += searched.serialPort->input();
        // Only the newest bufferLimit bytes are kept. With a limit of 64 and 70 bytes received,
        // the first 6 are dropped.
        if (searched.received.size() > bufferLimit)
            searched.received.erase(0, searched.received.size() - bufferLimit);
    });
    // The first port in the list whose buffer holds a wake-up reply wins, even if several
    // answered.
    for (std::size_t i = 0; i < ports_.size(); ++i)
        if (link::isWakeUpReply(ports_[i].received))
            return i;
    return std::nullopt;
}

PortSearch::Found PortSearch::take(std::size_t position) {
    // The winner is moved out before closeAll(), so it stays open while every other port is
    // closed.
    Searched answered = std::move(ports_.at(position));
    ports_.erase(ports_.begin() + static_cast<std::ptrdiff_t>(position));
    closeAll();
    return Found{answered.port, std::move(answered.serialPort), std::move(answered.received)};
}

void PortSearch::closeAll() {
    for (Searched& searched : ports_)
        closeQuietly(*searched.serialPort);
    ports_.clear();
}

}  // namespace vigie
