/*
 * An in-memory serial port stands in for the real one: each setting and open/close request is
 * logged, writes are recorded and passed to onWrite, and bytes from deviceSends wait in rx_ until
 * input() takes them all at once. MemoryPortBank keeps one such port per number and hands out
 * BankPort objects through factory(). A BankPort forwards every call to the bank's port of its
 * current number, so ports made by the factory and the test's device doubles share state.
 * FakeProbe answers port searches from the test's tables and records every probe and limit. When
 * its clock is set, it moves that platform's virtual time forward by the slowest answer.
 */
#include "tests/support/memory_serial_port.h"

#include <algorithm>

#include "core/runtime_error.h"
#include "serial/port_properties.h"
#include "tests/support/virtual_platform.h"

namespace vigie::test {

// The request is logged before any check, so a refused open or close still shows in the log.
void MemorySerialPort::setPortOpen(bool open) {
    log.push_back(open ? "Open" : "Close");
    if (!open) {
        // The flag is cleared before the throw, so only one close fails; open_ stays true and the
        // next close succeeds.
        if (failNextClose) {
            failNextClose = false;
            throw RuntimeError(err::PortOpenFailed, "MSComm1", "Cannot close the port");
        }
        open_ = false;
        vanished_ = false;
        rx_.clear();
        return;
    }
    // Checks run in this order, so a port that is both missing from existing and busy raises the
    // invalid-port error, not the busy one.
    if (open_)
        throw RuntimeError(err::PortAlreadyOpen, "MSComm1", "Port already open");
    if (!existing.count(port_))
        throw RuntimeError(err::InvalidPortNumber, "MSComm1", "Invalid port number");
    if (busy.count(port_))
        throw RuntimeError(err::PortOpenFailed, "MSComm1", "Port is busy");
    open_ = true;
    // Counts only opens that succeeded.
    ++opens;
}

void MemorySerialPort::setCommPort(std::int16_t port) {
    log.push_back("CommPort=" + std::to_string(port));
    // The log entry comes before checkedPortNumber, so it is recorded whatever that call does with
    // the number.
    port_ = checkedPortNumber(port);
}

void MemorySerialPort::setSettings(const std::string& settings) {
    log.push_back("Settings=" + settings);
}

void MemorySerialPort::setInputLen(std::int16_t len) {
    log.push_back("InputLen=" + std::to_string(len));
}

// Writing to a closed port is dropped without a record. onWrite runs after the bytes are recorded,
// so a device double that answers through deviceSends sees its write already in written.
void MemorySerialPort::output(const std::string& bytes) {
    if (!open_)
        return;
    if (vanished_)
        throw RuntimeError(err::WriteError, "MSComm1", "Device lost");
    written += bytes;
    writes.push_back(bytes);
    if (onWrite)
        onWrite(bytes);
}

std::string MemorySerialPort::input() {
    if (!open_)
        return "";
    // What arrived before vanish() is still returned once; only a read with nothing queued throws.
    if (vanished_ && rx_.empty())
        throw RuntimeError(err::ReadError, "MSComm1", "Device lost");
    std::string out;
    // The swap leaves rx_ empty, so each byte is read exactly once.
    out.swap(rx_);
    return out;
}

namespace {

// A port of the bank: the number chosen, everything goes to the bank's port of that number.
class BankPort : public SerialPort {
  public:
    explicit BankPort(MemoryPortBank& bank) : bank_(bank) {}
    bool portOpen() const override { return bank_.port(number_).portOpen(); }
    void setPortOpen(bool open) override { bank_.port(number_).setPortOpen(open); }
    std::int16_t commPort() const override { return number_; }
    // The bank's port is reached before number_ changes, so if its setCommPort throws, this object
    // keeps its old number.
    void setCommPort(std::int16_t port) override {
        bank_.port(port).setCommPort(port);
        number_ = port;
    }
    void setSettings(const std::string& settings) override {
        bank_.port(number_).setSettings(settings);
    }
    void setInputLen(std::int16_t len) override { bank_.port(number_).setInputLen(len); }
    void output(const std::string& bytes) override { bank_.port(number_).output(bytes); }
    std::string input() override { return bank_.port(number_).input(); }

  private:
    MemoryPortBank& bank_;
    std::int16_t number_ = 1;
};

}  // namespace

// The port is made on first use, and n is added to its existing set, so a number above 12 reached
// through the bank can still be opened. The reference stays valid because the map owns the port
// through a unique_ptr.
MemorySerialPort& MemoryPortBank::port(int n) {
    std::unique_ptr<MemorySerialPort>& port = ports_[n];
    if (!port) {
        port = std::make_unique<MemorySerialPort>();
        port->existing.insert(n);
    }
    return *port;
}

std::function<std::unique_ptr<SerialPort>()> MemoryPortBank::factory() {
    // The lambda holds this, so the bank must outlive the factory and every port the factory
    // makes.
    return [this]() -> std::unique_ptr<SerialPort> {
        ++made;
        return std::make_unique<BankPort>(*this);
    };
}

ProbeResult FakeProbe::probe(int portNumber) {
    probed.push_back(portNumber);
    if (fail || portNumber == failAt)
        throw RuntimeError(5, "PortProbe", "Probe failed");
    auto it = results.find(portNumber);
    return it == results.end() ? ProbeResult::NotFound : it->second;
}

// Example: delays {3:200, 5:900}, limit 500. Port 5 is recorded in probed but not asked, so it is
// missing from the answers. The clock moves by max(200, min(900, 500)) = 500. A delay equal to the
// limit is still probed.
std::map<int, ProbeResult> FakeProbe::probeAll(const std::vector<int>& ports,
                                               std::chrono::milliseconds limit) {
    limits.push_back(limit.count());
    std::map<int, ProbeResult> answers;
    std::int64_t slowest = 0;
    bool failed = false;
    for (int n : ports) {
        const auto delay = delays.find(n);
        const std::int64_t took = delay == delays.end() ? 0 : delay->second;
        slowest = std::max(slowest, std::min<std::int64_t>(took, limit.count()));
        if (took > limit.count()) {
            probed.push_back(n);
            continue;
        }
        try {
            answers[n] = probe(n);
        } catch (const RuntimeError&) {
            failed = true;
        }
    }
    if (clock)
        clock->setNow(clock->tick() + slowest);
    if (failed)
        throw RuntimeError(5, "PortProbe", "Probe failed");
    return answers;
}

std::map<int, std::string> FakeProbe::describePorts(const std::vector<int>& ports) {
    std::map<int, std::string> descriptions;
    for (int n : ports) {
        const auto name = names.find(n);
        const std::string device = "COM" + std::to_string(n);
        // Example: names {3:"USB Serial"} gives 3 → "USB Serial (COM3)" and 4 → "COM4". A repeated
        // port yields one entry.
        descriptions[n] = name == names.end() ? device : name->second + " (" + device + ")";
    }
    return descriptions;
}

// Keeps the order asked and any duplicates.
std::vector<int> FakeProbe::refusedPorts(const std::vector<int>& ports) {
    std::vector<int> answer;
    for (int n : ports)
        if (refused.count(n))
            answer.push_back(n);
    return answer;
}

}  // namespace vigie::test
