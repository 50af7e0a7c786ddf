#pragma once
// The update's progress on the launcher entry that docks and taskbars show for the program: the
// com.canonical.Unity.LauncherEntry "Update" signal on the session bus, naming the desktop file
// that the package installs. Without a session bus, or with no dock that listens, nothing shows
// and nothing fails.

#include <QDBusConnection>
#include <QString>

#include "core/platform.h"

namespace vigie {

// The desktop file's id, as packaging/linux installs it.
inline constexpr const char* DesktopFileId = "example.vigie_k7.Updater.desktop";

class LauncherEntry {
  public:
    // bus: where the signal goes (the session bus in the program).
    explicit LauncherEntry(QDBusConnection bus) : bus_(std::move(bus)) {}

    void show(TaskbarState state, int percent);

  private:
    QDBusConnection bus_;
};

}  // namespace vigie
