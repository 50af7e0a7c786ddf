// The update session on its own, without the form: the controls it is lent, a reporter, a K7 and
// an FTP server in memory, in virtual time. This program links the session's library and the
// layers below it, nothing of the window.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/file_path.h"
#include "core/reporter.h"
#include "session/update_session.h"
#include "tests/support/fake_k7.h"
#include "tests/support/memory_ftp_layer.h"
#include "tests/support/memory_serial_port.h"
#include "tests/support/program_texts.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_platform.h"

namespace vigie::test {
namespace {

namespace fs = std::filesystem;

const std::string kMarkers = "\x03\r\n\r\n368\r\n";

std::string database(int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i)
        text += "4.8" + std::to_string(i) + ",45.7,FIXE,50,Ch\xEAne " + std::to_string(i) + "\r\n";
    return text;
}

// The controls a window lends the session, as a window leaves them once loaded.
struct Controls {
    Label status, dots, portState, stage, retryCount;
    ProgressBar bar;
    ComboBox ports, databases;
    Button start, close;
    Timer dotsTimer{1456};

    Controls() {
        ports.addItem(" 1");
        ports.listIndex = 0;
        databases.addItem("Radars");
        databases.addItem("Radars/Zones a riques/Ecoles");
        databases.listIndex = 0;
        close.enabled = false;
    }
    SessionWindow window() {
        return {status, dots,      portState, stage, retryCount, bar,
                ports,  databases, start,     close, dotsTimer};
    }
};

class UpdateSessionTest : public ::testing::Test {
  public:
    UpdateSessionTest() : platform_(pathText(dir_.path())), k7_(platform_, port_) {
        auto layer = std::make_unique<MemoryFtpLayer>();
        ftp_ = layer.get();
        ftp_->users["ABC1234"] = "4321CBA";
        ftp_->files["LocationsMid.txt"] = database(110);
        session_ = std::make_unique<UpdateSession>(
            platform_, port_, std::move(layer), reporter_, controls_.window(),
            SessionPlaces{[this] { return server_; }, [this] { return pathText(dir_.path()); }});
        session_->workFileName = "temp.hd";
        // The session's timers and the window's dots, as the window delivers them.
        platform_.attach(*this);
    }

    std::int64_t nextTimerDue() const {
        const std::int64_t due = session_->nextTimerDue();
        return controls_.dotsTimer.enabled() ? std::min(due, controls_.dotsTimer.dueAt()) : due;
    }
    void runDueTimers(std::int64_t now) {
        session_->runDueTimers(now);
        if (controls_.dotsTimer.isDue(now)) {
            controls_.dotsTimer.fired(now);
            controls_.dots.caption += ".";
        }
    }

  protected:
    // Runs the action once, at the first yield where the condition holds.
    void once(std::function<bool()> condition, std::function<void()> action) {
        platform_.onYield = [this, condition, action, done = false]() mutable {
            if (!done && condition()) {
                done = true;
                action();
            }
        };
    }

    // The window as every ending leaves it: idle, ready for another update.
    void expectIdle() {
        EXPECT_FALSE(port_.portOpen());
        EXPECT_FALSE(session_->sessionRunning());
        EXPECT_FALSE(session_->systemHeld());
        EXPECT_FALSE(platform_.systemHeld);
        EXPECT_TRUE(controls_.start.enabled);
        EXPECT_FALSE(controls_.close.enabled);
        EXPECT_TRUE(controls_.ports.enabled);
        EXPECT_TRUE(controls_.databases.enabled);
        EXPECT_FALSE(session_->retryTimer.enabled());
        EXPECT_FALSE(session_->savingTimer.enabled());
        EXPECT_FALSE(controls_.dotsTimer.enabled());
        EXPECT_EQ(controls_.dots.caption, "");
        EXPECT_EQ(controls_.portState.caption, "Port Closed");
    }
    fs::path workFile() const { return dir_.path() / "temp.hd"; }

    TempDir dir_;
    VirtualPlatform platform_;
    MemorySerialPort port_;
    FakeK7 k7_;
    MemoryFtpLayer* ftp_ = nullptr;
    std::string server_ = "127.0.0.1:2121";
    Reporter reporter_{platform_, pathText(dir_.path() / "updates.log")};
    Controls controls_;
    std::unique_ptr<UpdateSession> session_;
};

TEST_F(UpdateSessionTest, AWholeUpdateSendsTheDatabaseAndEndsIdleWithTheSuccessText) {
    session_->start();

    EXPECT_EQ(session_->stage, UpdateSession::Done);
    EXPECT_EQ(controls_.status.caption, text::Success);
    EXPECT_EQ(controls_.bar.value, 100);
    EXPECT_EQ(k7_.received, ftp_->files["LocationsMid.txt"] + kMarkers);
    EXPECT_EQ(ftp_->log.front(), "CONNECT ABC1234");
    EXPECT_EQ(ftp_->openHandles(), 0u);
    EXPECT_FALSE(fs::exists(workFile()));
    EXPECT_TRUE(platform_.boxes.empty());
    // Held while the update ran, released once at its end.
    ASSERT_EQ(platform_.holdCalls.size(), 2u);
    EXPECT_TRUE(platform_.holdCalls[0].hold);
    EXPECT_FALSE(platform_.holdCalls[1].hold);
    expectIdle();
}

TEST_F(UpdateSessionTest, CloseInTheMiddleOfTheSendingStopsTheLinesAndSendsNoEndMarkers) {
    once([&] { return session_->stage == UpdateSession::Sending && k7_.received.size() > 500; },
         [&] { session_->stop(); });
    session_->start();

    EXPECT_EQ(controls_.status.caption, text::Stopped);
    EXPECT_GT(k7_.received.size(), 500u);
    EXPECT_LT(k7_.received.size(), ftp_->files["LocationsMid.txt"].size());
    EXPECT_EQ(k7_.received.find('\x03'), std::string::npos);
    EXPECT_TRUE(platform_.boxes.empty());
    expectIdle();
    // The working file goes with the program.
    session_->shutDown();
    EXPECT_FALSE(fs::exists(workFile()));
}

TEST_F(UpdateSessionTest, CloseWhileTheServerIsBeingReachedEndsWithoutABox) {
    // The connection waits for the server: Close comes while it does.
    ftp_->yieldWhileWaiting = true;
    once([&] { return ftp_->connectCalls == 1; }, [&] { session_->stop(); });
    session_->start();

    EXPECT_EQ(controls_.status.caption, text::Stopped);
    EXPECT_TRUE(platform_.boxes.empty());
    EXPECT_EQ(ftp_->connectCalls, 1);
    EXPECT_TRUE(ftp_->log.empty());  // the login never reached the server
    EXPECT_EQ(ftp_->openHandles(), 0u);
    EXPECT_EQ(k7_.received, "");
    EXPECT_FALSE(fs::exists(workFile()));
    EXPECT_FALSE(session_->loginRefused);
    expectIdle();
}

TEST_F(UpdateSessionTest, ASilentDeviceReachesTheGiveUpTextWithTheWrongPortHint) {
    k7_.silent = true;
    session_->start();

    EXPECT_EQ(controls_.status.caption, text::GiveUp + text::WrongPort);
    EXPECT_EQ(session_->stage, UpdateSession::WakingUp);
    EXPECT_EQ(session_->retries, 10);
    // The first wake-up, then one at every retry: the count starts at 3 and gives up at 10.
    EXPECT_EQ(k7_.wakeUpTimes.size(), 8u);
    EXPECT_TRUE(ftp_->log.empty());
    EXPECT_TRUE(platform_.boxes.empty());
    expectIdle();
}

// ---- What a long update shows of itself ------------------------------------------------------

// The status texts of the sending and of the saving, in the order shown, each once.
struct ShownTexts {
    std::vector<std::string> sending, saving;
};

TEST_F(UpdateSessionTest, TheTimeLeftCountsDownAfterTheUnchangedPercentage) {
    // 5,000 lines, a line every 24 ms: two minutes of sending; no T#END, so all 8 saving ticks.
    ftp_->files["LocationsMid.txt"] = database(5000);
    k7_.endDelay = -1;
    ShownTexts shown;
    platform_.onYield = [&] {
        const std::string& status = controls_.status.caption;
        std::vector<std::string>* list = status.rfind(text::SendingPercent, 0) == 0 ? &shown.sending
                                         : status.rfind(text::Saving, 0) == 0       ? &shown.saving
                                                                                    : nullptr;
        if (list && (list->empty() || list->back() != status))
            list->push_back(status);
    };
    session_->start();
    ASSERT_EQ(controls_.status.caption, text::Success);

    // Up to the percentage, the text is the one it always was: a step every 91 lines.
    ASSERT_EQ(shown.sending.size(), 54u);
    std::vector<std::string> timeLeft;
    for (std::size_t i = 0; i < shown.sending.size(); ++i) {
        const int lines = static_cast<int>(i + 1) * 91;
        const std::string prefix = text::SendingPercent + std::to_string(lines * 100 / 5000) + "%";
        const std::string& status = shown.sending[i];
        ASSERT_EQ(status.substr(0, prefix.size()), prefix) << status;
        ASSERT_EQ(status.substr(prefix.size(), 1), " ") << status;
        const std::string left = status.substr(prefix.size() + 1);
        if (timeLeft.empty() || timeLeft.back() != left)
            timeLeft.push_back(left);
    }
    // 4909 lines left after the first step at 24 ms each: 118 s.
    EXPECT_EQ(timeLeft, (std::vector<std::string>{"\u2013 environ 2 min", "\u2013 environ 1 min",
                                                  "\u2013 moins d'une minute"}));

    // The saving: at most its 8 ticks of 15 s, then what the ticks left allow.
    EXPECT_EQ(shown.saving,
              (std::vector<std::string>{text::Saving + " \u2013 au plus 2 min",
                                        text::Saving + " \u2013 au plus 1 min",
                                        text::Saving + " \u2013 moins d'une minute"}));
}

TEST_F(UpdateSessionTest, TheTaskbarFollowsTheBarAndIsClearedAtTheEnd) {
    session_->start();
    ASSERT_EQ(controls_.status.caption, text::Success);

    const auto& calls = platform_.taskbarCalls;
    ASSERT_GE(calls.size(), 3u);
    // Cleared once the update is over, and only then.
    EXPECT_EQ(calls.back(), (TaskbarCall{TaskbarState::None, 0, calls.back().at}));
    std::vector<int> percents;
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i].state, TaskbarState::Normal) << i;
        percents.push_back(calls[i].percent);
    }
    // The stages' steps, the download's (10 to 25) and every step of the sending (a step every
    // 3 lines of 110, 26 to 61), then the saving; never the same twice in a row, never back.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end());
    for (int step : {0, 5, 10, 25, 80})
        EXPECT_NE(std::find(percents.begin(), percents.end(), step), percents.end()) << step;
    EXPECT_GT(
        std::count_if(percents.begin(), percents.end(), [](int p) { return p > 10 && p < 25; }), 0);
    for (int step = 26; step <= 61; ++step)
        EXPECT_NE(std::find(percents.begin(), percents.end(), step), percents.end()) << step;
}

TEST_F(UpdateSessionTest, AFailureBoxTurnsTheTaskbarToErrorAndCallsAnAbsentUser) {
    ftp_->unreachable = true;
    platform_.windowActive = false;
    std::vector<TaskbarCall> underBox;
    std::size_t attentionBeforeBox = 0;
    platform_.onBox = [&](const ShownBox&) {
        underBox.push_back(platform_.taskbarCalls.back());
        attentionBeforeBox = platform_.attentionRequests.size();
    };
    session_->start();

    ASSERT_EQ(platform_.boxes.size(), 1u);
    ASSERT_EQ(underBox.size(), 1u);
    // The bar stood at 10: the error colour over what was done.
    EXPECT_EQ(underBox[0].state, TaskbarState::Error);
    EXPECT_EQ(underBox[0].percent, 10);
    EXPECT_EQ(attentionBeforeBox, 1u);
    EXPECT_EQ(platform_.taskbarCalls.back().state, TaskbarState::None);
    expectIdle();
}

TEST_F(UpdateSessionTest, AnUpdateThatEndsCallsTheUserOnlyWhenTheyAreElsewhere) {
    struct Case {
        bool active;
        bool unreachable;
        std::size_t calls;
    };
    for (const Case c : {Case{false, false, 1}, Case{true, false, 0}, Case{true, true, 0}}) {
        SCOPED_TRACE(std::string(c.active ? "active" : "inactive") +
                     (c.unreachable ? ", failure box" : ", success"));
        platform_.attentionRequests.clear();
        k7_.step = FakeK7::Step::WakeUp;  // a device woken again, as after any update
        k7_.received.clear();
        platform_.windowActive = c.active;
        ftp_->unreachable = c.unreachable;
        session_->start();
        EXPECT_EQ(platform_.attentionRequests.size(), c.calls);
        if (c.calls > 0) {
            EXPECT_EQ(controls_.status.caption, text::Success);
            // At the end, not before.
            EXPECT_EQ(platform_.attentionRequests.back(), platform_.tick());
        }
    }
}

}  // namespace
}  // namespace vigie::test
