// "Auto" in the port list: the update finds the K7 by itself among the free ports, in virtual time,
// on a machine whose ports are in memory.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "session/device_link.h"
#include "tests/session/session_fixture.h"
#include "tests/support/files.h"
#include "tests/support/memory_ftp_layer.h"

namespace vigie::test {
namespace {

const std::string kAutoTip = "Recherche du K7 sur chaque port libre au début de la mise à jour";

// Whether the port received wake-ups and nothing else.
bool onlyWakeUps(const MemorySerialPort& port) {
    if (port.written.empty() || port.written.size() % link::WakeUp.size() != 0)
        return false;
    for (std::size_t at = 0; at < port.written.size(); at += link::WakeUp.size())
        if (port.written.compare(at, link::WakeUp.size(), link::WakeUp) != 0)
            return false;
    return true;
}

std::size_t wakeUps(const MemorySerialPort& port) {
    return port.written.size() / link::WakeUp.size();
}

// COM1, COM2 and COM3 free, the K7 behind COM2; the user's own port is one of the machine's too.
class PortSearchTest : public FormFixture {
  protected:
    PortSearchTest() : userPort_(bank_.factory()()), k7_(platform_, bank_.port(2)) {
        probe_.results = {
            {1, ProbeResult::Opened}, {2, ProbeResult::Opened}, {3, ProbeResult::Opened}};
        probe_.names = {{2, "K7 USB (ttyUSB0)"}};
    }

    MainForm& load(bool canSearch = true) {
        auto layer = std::make_unique<MemoryFtpLayer>();
        ftp_ = layer.get();
        ftp_->users["ABC1234"] = "4321CBA";
        ftp_->files["LocationsMid.txt"] = database(40);
        MainForm& form = makeForm(std::move(layer), *userPort_,
                                  canSearch ? bank_.factory() : SerialPortFactory{});
        EXPECT_TRUE(form.load());
        return form;
    }
    // Runs the action once, at the first yield where the condition holds.
    void once(std::function<bool()> condition, std::function<void()> action) {
        platform_.onYield = [condition, action, done = false]() mutable {
            if (!done && condition()) {
                done = true;
                action();
            }
        };
    }
    bool logHas(const std::string& line) const {
        return readFile(logFile()).find(line) != std::string::npos;
    }

    MemoryPortBank bank_;
    std::unique_ptr<SerialPort> userPort_;
    FakeK7 k7_;
    MemoryFtpLayer* ftp_ = nullptr;
};

struct StartUpChoice {
    const char* name;
    std::optional<std::string> settings;  // HD.ini, when there is one
    std::set<int> freePorts;
    bool canSearch;
    std::vector<std::string> items;
    std::string chosen;
};

// The case's name in the test log, rather than the bytes of the case.
void PrintTo(const StartUpChoice& c, std::ostream* out) {
    *out << c.name;
}

class StartUpChoiceTest : public PortSearchTest,
                          public ::testing::WithParamInterface<StartUpChoice> {};

TEST_P(StartUpChoiceTest, ChoosesTheSavedPortThenAutoThenTheFirstPort) {
    const StartUpChoice& c = GetParam();
    probe_.results.clear();
    for (int n : c.freePorts)
        probe_.results[n] = ProbeResult::Opened;
    if (c.settings)
        writeFile(settingsFile(), *c.settings);
    MainForm& form = load(c.canSearch);
    EXPECT_EQ(form.portList.items, c.items);
    EXPECT_EQ(form.portList.text(), c.chosen);
    if (c.canSearch) {
        EXPECT_EQ(form.portList.toolTips["Auto"], kAutoTip);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpChoiceTest,
    ::testing::Values(
        StartUpChoice{"SavedPortListed", "*3*1*\r\n", {1, 3}, true, {"Auto", " 1", " 3"}, " 3"},
        StartUpChoice{"SavedPortGone", "*7*1*\r\n", {1, 3}, true, {"Auto", " 1", " 3"}, "Auto"},
        StartUpChoice{
            "NoSettingsTwoPorts", std::nullopt, {2, 5}, true, {"Auto", " 2", " 5"}, "Auto"},
        StartUpChoice{"NoSettingsOnePort", std::nullopt, {4}, true, {"Auto", " 4"}, " 4"},
        StartUpChoice{"SavedPortGoneOnePort", "*7*1*\r\n", {4}, true, {"Auto", " 4"}, " 4"},
        StartUpChoice{"NoSearchWithoutPorts", std::nullopt, {1, 3}, false, {" 1", " 3"}, " 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortSearchTest, TheListOfEveryPortOffersAutoToo) {
    // The list of every port, filter off: all of them are searched.
    writeFile(settingsFile(), "*5*0*\r\n");
    MainForm& form = load();
    ASSERT_EQ(form.portList.listCount(), 13);
    EXPECT_EQ(form.portList.items[0], "Auto");
    EXPECT_EQ(form.portList.text(), " 5");
}

struct WakeUpAnswer {
    const char* name;
    std::string reply;  // what the K7 sends before its user-name request
};

void PrintTo(const WakeUpAnswer& c, std::ostream* out) {
    *out << c.name;
}

class FindTest : public PortSearchTest, public ::testing::WithParamInterface<WakeUpAnswer> {};

TEST_P(FindTest, TheK7OnTheSecondOfThreePortsUpdatesAndIsKeptForTheNextStart) {
    k7_.wakeUpReply = GetParam().reply;
    MainForm& form = load();
    ASSERT_EQ(form.portList.text(), "Auto");
    bool othersOpenWhenFound = true;
    once([&] { return form.session().stage >= UpdateSession::AwaitingPassword; },
         [&] {
             othersOpenWhenFound = bank_.port(1).portOpen() || bank_.port(3).portOpen();
             EXPECT_EQ(form.portList.text(), " 2");
         });
    form.startUpdate();

    EXPECT_EQ(form.statusLabel.caption, text::Success);
    EXPECT_TRUE(platform_.boxes.empty());
    EXPECT_TRUE(windowIsIdle(form));
    EXPECT_FALSE(othersOpenWhenFound);
    EXPECT_EQ(k7_.received, ftp_->files["LocationsMid.txt"] + "\x03\r\n\r\n368\r\n");
    // The other ports heard the first wake-up and nothing else, and are closed.
    for (int n : {1, 3}) {
        EXPECT_TRUE(onlyWakeUps(bank_.port(n))) << "COM" << n;
        EXPECT_EQ(wakeUps(bank_.port(n)), 1u) << "COM" << n;
        EXPECT_FALSE(bank_.port(n).portOpen()) << "COM" << n;
        EXPECT_EQ(bank_.port(n).opens, 1) << "COM" << n;
    }
    // The found port was opened once, and its update is the one of a port the user chose.
    EXPECT_EQ(bank_.port(2).opens, 1);
    EXPECT_FALSE(bank_.port(2).portOpen());
    EXPECT_EQ(form.portList.text(), " 2");
    EXPECT_TRUE(logHas("Recherche du K7 : ports essayés COM1, COM2, COM3 (38400,N,8,1)"));
    EXPECT_TRUE(
        logHas("Le K7 répond sur COM2 : K7 USB (ttyUSB0) (COM2) ; les autres ports sont "
               "fermés"));

    form.unload();
    EXPECT_EQ(readFile(settingsFile()), "*2*1*\r\n");
    MainForm& next = load();
    EXPECT_EQ(next.portList.text(), " 2");
}

INSTANTIATE_TEST_SUITE_P(Replies, FindTest,
                         ::testing::Values(WakeUpAnswer{"ControlBytes", "\x01\x02\x03"},
                                           WakeUpAnswer{"UserNameAtOnce", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortSearchTest, APortThatWillNotOpenIsLeftAside) {
    bank_.port(1).busy = {1};
    MainForm& form = load();
    form.startUpdate();

    EXPECT_EQ(form.statusLabel.caption, text::Success);
    EXPECT_TRUE(platform_.boxes.empty());
    EXPECT_EQ(bank_.port(1).opens, 0);
    EXPECT_TRUE(logHas("Port COM1 laissé de côté : erreur "));
    EXPECT_TRUE(logHas("Recherche du K7 : ports essayés COM2, COM3 (38400,N,8,1)"));
}

TEST_F(PortSearchTest, PortsInUseOrRefusedAreNotTried) {
    probe_.results = {{1, ProbeResult::AccessDenied},
                      {2, ProbeResult::Opened},
                      {3, ProbeResult::RightsDenied},
                      {4, ProbeResult::Opened}};
    MainForm& form = load();
    ASSERT_EQ(form.portList.text(), "Auto");
    form.startUpdate();

    EXPECT_EQ(form.statusLabel.caption, text::Success);
    EXPECT_EQ(bank_.port(1).opens, 0);
    EXPECT_EQ(bank_.port(3).opens, 0);
    EXPECT_EQ(bank_.port(4).opens, 1);
    EXPECT_TRUE(logHas("Port COM1 laissé de côté : In Use"));
    EXPECT_TRUE(logHas("Port COM3 laissé de côté : Accès refusé"));
    EXPECT_TRUE(logHas("Recherche du K7 : ports essayés COM2, COM4 (38400,N,8,1)"));
}

TEST_F(PortSearchTest, APortSlowToAnswerTheListingIsNotTried) {
    // COM1 is listed by the system but answered the listing's probe late, as a Bluetooth link
    // whose device is out of reach does: it is offered, yet opening it could hold the window.
    probe_.listed = {1, 2, 3};
    probe_.delays = {{1, 5000}};
    MainForm& form = load();
    ASSERT_EQ(form.portList.items, (std::vector<std::string>{"Auto", " 1", " 2", " 3"}));
    form.startUpdate();

    EXPECT_EQ(form.statusLabel.caption, text::Success);
    EXPECT_EQ(bank_.port(1).opens, 0);
    EXPECT_EQ(bank_.port(3).opens, 1);
    EXPECT_TRUE(logHas("Port COM1 laissé de côté : lent à répondre à la vérification des ports"));
    EXPECT_TRUE(logHas("Recherche du K7 : ports essayés COM2, COM3 (38400,N,8,1)"));
}

struct NoPortOpens {
    const char* name;
    bool absent;  // the ports went away since the list was made; else other programs hold them
    std::vector<std::string> boxes;
};

void PrintTo(const NoPortOpens& c, std::ostream* out) {
    *out << c.name;
}

class NoPortOpensTest : public PortSearchTest, public ::testing::WithParamInterface<NoPortOpens> {};

TEST_P(NoPortOpensTest, EndsWithTheOpenErrorOfAChosenPort) {
    const NoPortOpens& c = GetParam();
    for (int n : {1, 2, 3}) {
        if (c.absent)
            bank_.port(n).existing.erase(n);
        else
            bank_.port(n).busy = {n};
    }
    MainForm& form = load();
    form.startUpdate();

    std::vector<std::string> shown;
    for (const ShownBox& box : platform_.boxes)
        shown.push_back(box.text);
    EXPECT_EQ(shown, c.boxes);
    EXPECT_TRUE(windowIsIdle(form));
    EXPECT_FALSE(platform_.systemHeld);
    EXPECT_EQ(k7_.wakeUpTimes.size(), 0u);
    EXPECT_TRUE(logHas("Recherche du K7 : aucun port n'a pu être ouvert"));
    EXPECT_TRUE(logHas("Port COM3 laissé de côté"));
}

INSTANTIATE_TEST_SUITE_P(Cases, NoPortOpensTest,
                         ::testing::Values(NoPortOpens{"Absent", true, {text::InvalidPortBox}},
                                           NoPortOpens{"Held", false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortSearchTest, NoPortAnsweringGivesUpAsAChosenPortDoes) {
    k7_.silent = true;
    MainForm& form = load();
    form.startUpdate();

    EXPECT_EQ(form.statusLabel.caption, text::GiveUp + text::WrongPort);
    EXPECT_TRUE(windowIsIdle(form));
    // The wake-up went to every port at each retry.
    const std::size_t sent = wakeUps(bank_.port(2));
    EXPECT_GE(sent, 2u);
    for (int n : {1, 2, 3}) {
        EXPECT_TRUE(onlyWakeUps(bank_.port(n))) << "COM" << n;
        EXPECT_EQ(wakeUps(bank_.port(n)), sent) << "COM" << n;
        EXPECT_FALSE(bank_.port(n).portOpen()) << "COM" << n;
    }
    EXPECT_EQ(form.portList.text(), "Auto");
    EXPECT_TRUE(logHas("Aucun des ports essayés n'a répondu : COM1, COM2, COM3"));
    // HD.ini keeps a port number, never "Auto".
    form.unload();
    EXPECT_EQ(readFile(settingsFile()), "*1*1*\r\n");

    // As many as a port the user chooses gets before the same give-up.
    bank_.port(2).written.clear();
    MainForm& chosen = load();
    chosen.portList.listIndex = 2;
    ASSERT_EQ(chosen.portList.text(), " 2");
    chosen.startUpdate();
    EXPECT_EQ(chosen.statusLabel.caption, text::GiveUp + text::WrongPort);
    EXPECT_EQ(wakeUps(bank_.port(2)), sent);
}

TEST_F(PortSearchTest, CloseDuringTheSearchClosesEveryPort) {
    k7_.silent = true;
    MainForm& form = load();
    once([&] { return form.session().retries >= 2; }, [&] { form.stopUpdate(); });
    form.startUpdate();

    EXPECT_EQ(form.statusLabel.caption, text::Stopped);
    EXPECT_TRUE(windowIsIdle(form));
    for (int n : {1, 2, 3})
        EXPECT_FALSE(bank_.port(n).portOpen()) << "COM" << n;
    form.unload();
    EXPECT_EQ(readFile(settingsFile()), "*1*1*\r\n");
}

TEST_F(PortSearchTest, YesInALaterBoxRestartsOnTheFoundPort) {
    k7_.vanishAfterLines = 20;
    platform_.answers = {mb::Yes};
    MainForm& form = load();
    form.startUpdate();

    ASSERT_EQ(platform_.boxes.size(), 1u);
    EXPECT_EQ(platform_.boxes[0].title, text::FailedTitle);
    EXPECT_EQ(form.statusLabel.caption, text::Success);
    EXPECT_TRUE(windowIsIdle(form));
    // The restart went straight to COM2; the other ports heard one wake-up, once.
    EXPECT_EQ(bank_.port(2).opens, 2);
    EXPECT_EQ(k7_.wakeUpTimes.size(), 2u);
    for (int n : {1, 3}) {
        EXPECT_EQ(bank_.port(n).opens, 1) << "COM" << n;
        EXPECT_EQ(wakeUps(bank_.port(n)), 1u) << "COM" << n;
    }
    EXPECT_EQ(form.portList.text(), " 2");
}

}  // namespace
}  // namespace vigie::test
