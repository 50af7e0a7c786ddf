/*
 * Drives MainForm through the FormFixture's fake platform. Timers advance in simulated
 * milliseconds, and opened pages, help, shown files, message boxes and the end of the program are
 * recorded in platform_ rather than carried out. The tests cover the dots animation, the imposed
 * window size, menu dispatch by item name, the update-log entry, the layout table's hidden bottom
 * strip, and the help and start document windows with their fallback text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/document_windows.h"
#include "app/layout.h"
#include "core/file_path.h"
#include "tests/support/form_fixture.h"

namespace vigie::test {
namespace {

class WindowTest : public FormFixture {};

// Each 1456 ms tick calls addDot. From an empty caption the tenth tick gives ten dots, the
// eleventh empties the caption and the twelfth starts again at one dot. A caption already longer
// than ten characters is emptied, not extended.
TEST_F(WindowTest, DotsGrowToTenThenStartAgain) {
    MainForm& form = makeForm();
    form.dotsLabel.caption = "";
    form.setTimerEnabled(form.dotsTimer, true);
    std::vector<std::string> seen;
    for (int tick = 0; tick < 12; ++tick) {
        platform_.advance(1456);
        seen.push_back(form.dotsLabel.caption);
    }
    EXPECT_EQ(seen[0], ".");
    EXPECT_EQ(seen[9], "..........");
    EXPECT_EQ(seen[10], "");
    EXPECT_EQ(seen[11], ".");

    form.dotsLabel.caption = "longer than ten";
    form.addDot();
    EXPECT_EQ(form.dotsLabel.caption, "");
}

TEST_F(WindowTest, DotsTickEvery1456Milliseconds) {
    MainForm& form = makeForm();
    form.setTimerEnabled(form.dotsTimer, true);
    // 1455 ms is one short of the period, so the design-time caption stays until the next
    // millisecond adds a fourth dot.
    platform_.advance(1455);
    EXPECT_EQ(form.dotsLabel.caption, "...");  // the design-time caption, untouched so far
    platform_.advance(1);
    EXPECT_EQ(form.dotsLabel.caption, "....");
}

TEST_F(WindowTest, ResizeRestoresTheFixedSizeUnlessMinimized) {
    MainForm& form = makeForm();
    // While minimized, keepFixedSize leaves the size alone and 9000 stays. Once the state is
    // Normal, it imposes 5970 by 4965 whatever width and height were set.
    form.outerWidth = 9000;
    form.outerHeight = 100;
    form.windowState = WindowState::Minimized;
    form.keepFixedSize();
    EXPECT_EQ(form.outerWidth, 9000);
    form.windowState = WindowState::Normal;
    form.keepFixedSize();
    EXPECT_EQ(form.outerWidth, 5970);
    EXPECT_EQ(form.outerHeight, 4965);
}

TEST_F(WindowTest, WebItemsOpenTheSameSupportPageAndHelpIsModal) {
    MainForm& form = makeForm();
    form.openTroubleshootingPage();
    form.openDownloadPage();
    ASSERT_EQ(platform_.urls.size(), 2u);
    EXPECT_EQ(platform_.urls[0], platform_.urls[1]);
    // 19 is the length of "/telechargement.php", so the last 19 characters of the recorded URL
    // must be exactly that suffix.
    EXPECT_EQ(platform_.urls[0].substr(platform_.urls[0].size() - 19), "/telechargement.php");
    form.showHelp();
    // Help is counted by platform_.helpShown, and showing it must raise no message box.
    EXPECT_EQ(platform_.helpShown, 1);
    EXPECT_TRUE(platform_.boxes.empty());
}

// Both front ends hand a menu command to the form by its item's name.
TEST_F(WindowTest, EveryMenuItemReachesItsOwnHandlerByName) {
    MainForm& form = makeForm();
    ASSERT_TRUE(form.load());
    const bool filterBefore = form.portFilterMenu.checked;
    // Seen holds the cumulative effect of the commands so far. filter records whether the
    // checkmark differs from its state after load, so the one toggle keeps it true for every later
    // row.
    struct Seen {
        bool filter;
        int help;
        size_t files;
        size_t urls;
        bool ended;
    };
    auto seen = [&] {
        return Seen{form.portFilterMenu.checked != filterBefore, platform_.helpShown,
                    platform_.filesShown.size(), platform_.urls.size(), platform_.ended};
    };
    // Rows are applied in order, and each expects the totals after its command. An unknown name
    // changes nothing, and only MnuMainExit sets ended.
    const std::vector<std::pair<std::string, Seen>> rows = {
        {"mnuMainFilter", {true, 0, 0, 0, false}},
        {"MnuMainHelp", {true, 1, 0, 0, false}},
        {"mnuMainUpdateLog", {true, 1, 1, 0, false}},
        {"mnuMainTroubleshooting", {true, 1, 1, 1, false}},
        {"mnuMainDownload", {true, 1, 1, 2, false}},
        {"mnuNoSuchItem", {true, 1, 1, 2, false}},
        {"MnuMainExit", {true, 1, 1, 2, true}},
    };
    // Counts how many rows name a real menu entry. Matching the menu size means each entry has a
    // row, provided the names in the menu are unique.
    size_t menuNamesSeen = 0;
    for (const auto& [name, want] : rows) {
        form.menuCommand(name);
        const Seen now = seen();
        EXPECT_EQ(now.filter, want.filter) << name;
        EXPECT_EQ(now.help, want.help) << name;
        EXPECT_EQ(now.files, want.files) << name;
        EXPECT_EQ(now.urls, want.urls) << name;
        EXPECT_EQ(now.ended, want.ended) << name;
        for (const layout::MenuEntry& m : layout::menu())
            menuNamesSeen += (m.name == name);
    }
    EXPECT_EQ(menuNamesSeen, layout::menu().size());  // every item of the menu has its row
}

TEST_F(WindowTest, TheUpdateLogEntryShowsTheLogInItsFolderAfterHelp) {
    // The entry follows "&Help" in the menu, with its own access key and shortcut.
    const auto menu = layout::menu();
    ASSERT_GE(menu.size(), 3u);
    EXPECT_STREQ(menu[1].name, "MnuMainHelp");
    EXPECT_STREQ(menu[2].name, "mnuMainUpdateLog");
    EXPECT_STREQ(menu[2].caption, "&Journal des mises \u00e0 jour...");
    EXPECT_STREQ(menu[2].shortcut, "Ctrl+J");

    MainForm& form = makeForm();
    ASSERT_TRUE(form.load());
    const std::string log = form.updateLog().path();
    ASSERT_FALSE(log.empty());
    // The log is removed first, so the check below shows that the command creates the file before
    // showing it.
    std::filesystem::remove(filePath(log));
    form.menuCommand("mnuMainUpdateLog");
    EXPECT_EQ(platform_.filesShown, std::vector<std::string>{log});
    // The file is there to be selected, even when no update has written to it yet.
    EXPECT_TRUE(std::filesystem::exists(filePath(log)));

    // A program without a log has nothing to show.
    form.setUpdateLogPath("");
    // With an empty path showUpdateLog shows nothing, so the count stays at the one file shown
    // above.
    form.showUpdateLog();
    EXPECT_EQ(platform_.filesShown.size(), 1u);
}

TEST_F(WindowTest, BottomStripLiesBelowTheVisibleClientArea) {
    // At the imposed size the client area ends above Top 4440: the strip must exist but stay
    // hidden.
    for (const char* name : {"Label3", "Label7", "Label5", "Label11"})
        EXPECT_GE(layout::control(name).top, 4440) << name;
    // The controls used during an update must end above 4440 so that they stay in the visible
    // client area.
    for (const char* name : {"cmdGo", "cmdClose", "cboPort", "cboFile", "lblStatus", "prgb1"}) {
        const layout::Control& c = layout::control(name);
        EXPECT_LT(c.top + c.height, 4440) << name;
    }
    EXPECT_EQ(layout::control("cmdGo").tabIndex, 0);
}

TEST_F(WindowTest, DocumentsFallBackToTheirMessageInWhiteTahoma) {
    // Both loads fail here, so each window holds its fallback message. The help window's font name
    // is lower-case "tahoma"; the start window's is "Tahoma".
    const DocumentWindow help = frmHelp_Load(appPath());
    EXPECT_FALSE(help.loaded);
    EXPECT_EQ(help.text, "Text File in Use or Could Not Be Found (Userguide.rtf)");
    EXPECT_EQ(help.caption, "Help - User Guide");
    const DocumentWindow start = frmStart_Load(appPath());
    EXPECT_EQ(start.text, "Text File in Use or Could Not Be Found (M4Start.rtf)");
    EXPECT_EQ(start.caption, "VIGIE K7 Téléchargement - Instructions");
    for (const DocumentWindow* w : {&help, &start}) {
        EXPECT_EQ(w->fontSize, 9);
        EXPECT_EQ(w->textColor, 0xFFFFFFu);
        EXPECT_EQ(w->backColor, 0x000000u);
    }
    EXPECT_EQ(help.fontName, "tahoma");
    EXPECT_EQ(start.fontName, "Tahoma");
}

TEST_F(WindowTest, DocumentInOtherFontsIsShownAsPlainText) {
    // The file asks for Courier, colour 1 (red) and \fs40, which is 20 pt in half-points. The
    // window keeps its tahoma white text, and only the words come through.
    writeFile(appDir() / "UserGuide.rtf",
              "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier;}}{\\colortbl;\\red255\\green0\\blue0;}"
              "\\f0\\cf1\\fs40 Guide d'utilisation\\par Connexion du K7}");
    const DocumentWindow help = frmHelp_Load(appPath());
    EXPECT_TRUE(help.loaded);
    EXPECT_NE(help.text.find("Guide d'utilisation"), std::string::npos);
    EXPECT_EQ(help.text.find("Courier"), std::string::npos);
    EXPECT_EQ(help.fontName, "tahoma");
    EXPECT_EQ(help.textColor, 0xFFFFFFu);

    // Text without an RTF header is refused, so loaded turns false.
    writeFile(appDir() / "UserGuide.rtf", "plain text is not a rich-text document");
    EXPECT_FALSE(frmHelp_Load(appPath()).loaded);
}

}  // namespace
}  // namespace vigie::test
