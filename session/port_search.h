#pragma once
// The search for the K7 when the user leaves the port to the program: every free port of the list
// is opened, gets the wake-up, and the first whose bytes hold the device's reply is the update's
// port. The others are closed at once, having received nothing but wake-ups.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime_error.h"
#include "serial/serial_port.h"

namespace vigie {

// Makes a closed port for the search; the program's ports are all of one kind.
using SerialPortFactory = std::function<std::unique_ptr<SerialPort>()>;

// The list's entry that leaves the port to the program.
inline constexpr const char* kAutoPortEntry = "Auto";
inline constexpr const char* kAutoPortToolTip =
    "Recherche du K7 sur chaque port libre au début de la mise à jour";

// The number of a list entry that names a free port (" 3"); 0 for any other entry ("3 - In Use",
// "Auto").
int plainPortNumber(std::string_view entry);

class PortSearch {
  public:
    // A port of the list, by its number and the name the user reads for it.
    struct Candidate {
        int number = 0;
        std::string name;
    };
    // Told of every port left out of the search, with why.
    using LeftAside = std::function<void(const Candidate& port, const RuntimeError& why)>;

    PortSearch(SerialPortFactory makePort, LeftAside leftAside);
    ~PortSearch();
    PortSearch(const PortSearch&) = delete;
    PortSearch& operator=(const PortSearch&) = delete;

    // Opens every candidate with these settings ("38400,N,8,1"); one that fails is left aside.
    // Returns the error of the last failure when none opened (nullopt when some did, or when
    // there were none to try).
    std::optional<RuntimeError> open(const std::vector<Candidate>& candidates,
                                     const std::string& settings);
    // Whether ports are being searched: some are open and none has answered yet.
    bool searching() const { return !ports_.empty(); }
    // The ports tried, as the log names them ("COM3, COM15").
    std::string triedPorts() const;

    // The bytes go to every port searched. A port that fails is left aside; when the last one
    // fails, its error is raised.
    void sendToAll(std::string_view bytes);
    // Reads every port, keeping at most bufferLimit bytes of each. Returns the position of the
    // first port whose bytes hold the K7's wake-up reply. A port that fails is left aside; when
    // the last one fails, its error is raised.
    std::optional<std::size_t> readAll(std::size_t bufferLimit);

    // The port that answered at that position, with what it received; every other port is closed
    // and the search ends.
    struct Found {
        Candidate port;
        std::unique_ptr<SerialPort> serialPort;
        std::string received;
    };
    Found take(std::size_t position);
    // Closes every port searched, whatever goes wrong; the search ends.
    void closeAll();

  private:
    struct Searched {
        Candidate port;
        std::unique_ptr<SerialPort> serialPort;
        std::string received;
    };
    // Runs the operation on every port, leaving aside those that fail; raises the last error
    // when none is left.
    void forEachPort(const std::function<void(Searched&)>& operation);

    SerialPortFactory makePort_;
    LeftAside leftAside_;
    std::vector<Searched> ports_;
    std::vector<Candidate> tried_;
};

}  // namespace vigie
