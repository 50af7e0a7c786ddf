#pragma once
// Shows a file in its folder: the desktop's file manager selects it (org.freedesktop.FileManager1
// ShowItems on the session bus); where no file manager answers that, or there is no session bus,
// the folder opens as the desktop opens folders. The call does not wait for the file manager.

#include <QDBusConnection>
#include <QUrl>
#include <functional>
#include <string>

namespace vigie {

class FileManager {
  public:
    // openFolder opens a folder's URL the desktop's way (QDesktopServices in the program).
    FileManager(QDBusConnection bus, std::function<void(const QUrl&)> openFolder)
        : bus_(std::move(bus)), openFolder_(std::move(openFolder)) {}

    // path: UTF-8.
    void showFile(const std::string& path);

  private:
    QDBusConnection bus_;
    std::function<void(const QUrl&)> openFolder_;
};

}  // namespace vigie
