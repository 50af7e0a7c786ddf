/*
 * Selects a file in the desktop's file manager by sending ShowItems on the session bus without
 * waiting for the reply. If the bus is not connected, or the reply is an error, the injected
 * callback opens the file's folder instead.
 */
#include "app/qt/file_manager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QStringList>

namespace vigie {

void FileManager::showFile(const std::string& path) {
    const QFileInfo file(QString::fromStdString(path));
    const QUrl folder = QUrl::fromLocalFile(file.absolutePath());
    if (!bus_.isConnected()) {
        openFolder_(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URLs and a startup id, which is sent empty here.
    call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString()} << QString();
    // A file manager that the bus starts for the call may take seconds: the window does not wait.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [watcher, folder, openFolder = openFolder_] {
                         if (watcher->isError())
                             openFolder(folder);
                         watcher->deleteLater();
                     });
}

}  // namespace vigie
