/*
 * Builds the form's models from the layout tables and lends them to the update session, which
 * writes to those same objects while an update runs. The form also merges its dots timer with the
 * session's timers, so the platform asks for a single next deadline and makes a single call per
 * tick.
 */
#include "app/main_form.h"

#include <algorithm>
#include <cstdlib>

#include "app/deployment_hosts.h"
#include "app/layout.h"
#include "app/user_folders.h"
#include "app/work_folder.h"

namespace vigie {
namespace {

// Copies caption, font and alignment only; a control without a font name gets an empty name rather
// than a null pointer.
Label labelFromLayout(const char* name) {
    const layout::Control& c = layout::control(name);
    Label l;
    l.caption = c.caption;
    l.font = Font{c.fontName ? c.fontName : "", c.fontSize, c.bold};
    l.alignment = c.alignment;
    return l;
}

// The index is not checked: it must be below the menu's six entries. Each item starts unticked.
MenuItem menuFromLayout(int index) {
    const layout::MenuEntry& m = layout::menu()[static_cast<size_t>(index)];
    return MenuItem{m.caption, m.shortcut, false};
}

}  // namespace

// The header declares the controls and reporter_ before session_, so they exist before the session
// keeps references to them.
MainForm::MainForm(Platform& platform, SerialPort& port, PortProbe& probe,
                   std::unique_ptr<ftp::FtpLayer> ftpLayer, SerialPortFactory makePort)
    : platform_(platform),
      probe_(probe),
      reporter_(platform, updateLogPath()),
      session_(
          platform, port, std::move(ftpLayer), reporter_,
          SessionWindow{statusLabel, dotsLabel, portStateLabel, stageLabel, retryCountLabel,
                        progressBar, portList, databaseList, startButton, closeButton, dotsTimer},
          SessionPlaces{&MainForm::updateServer,
                        [&platform] { return workFolder(platform.appPath()); }},
          std::move(makePort)) {
    // Assigning keeps each label the same object, so the session's references stay valid.
    dotsLabel = labelFromLayout("lblDots");
    statusLabel = labelFromLayout("lblStatus");
    portListCaption = labelFromLayout("Label6");
    databaseListCaption = labelFromLayout("Label8");
    portStateLabel = labelFromLayout("Label3");
    stageCaption = labelFromLayout("Label7");
    stageLabel = labelFromLayout("Label5");
    retryCountLabel = labelFromLayout("Label11");
    startButton.caption = layout::control("cmdGo").caption;
    closeButton.caption = layout::control("cmdClose").caption;
    databaseList.addItem("Radars");
    databaseList.addItem("Radars/Zones a riques/Ecoles");
    portFilterMenu = menuFromLayout(0);
    helpMenu = menuFromLayout(1);
    updateLogMenu = menuFromLayout(2);
    troubleshootingMenu = menuFromLayout(3);
    downloadPageMenu = menuFromLayout(4);
    exitMenu = menuFromLayout(5);
}

// An unset or empty variable falls back to UpdateHost.
std::string MainForm::updateServer() {
    // Tests, demonstrations and the staging server point the program elsewhere.
    if (const char* server = std::getenv("VIGIE_UPDATE_SERVER"); server && *server)
        return server;
    return UpdateHost;
}

// Example: the session due at 5000 and the dots at 3000 gives 3000; a disabled dots timer leaves
// the session's value.
std::int64_t MainForm::nextTimerDue() const {
    const std::int64_t session = session_.nextTimerDue();
    return dotsTimer.enabled() && dotsTimer.interval() > 0 ? std::min(session, dotsTimer.dueAt())
                                                           : session;
}

void MainForm::runDueTimers(std::int64_t now) {
    // A handler may switch other timers on or off; each is checked when its turn comes.
    session_.runDueTimers(now);
    // Checked after the session's handlers, so one that disables the dots timer cancels this tick.
    if (dotsTimer.isDue(now)) {
        dotsTimer.fired(now);
        addDot();
    }
}

}  // namespace vigie
