#include "app/qt/launcher_entry.h"

#include <QDBusMessage>
#include <QVariantMap>
#include <algorithm>

namespace vigie {

void LauncherEntry::show(TaskbarState state, int percent) {
    if (!bus_.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/example/vigie_k7/Updater"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), std::clamp(percent, 0, 100) / 100.0);
    properties.insert(QStringLiteral("progress-visible"), state != TaskbarState::None);
    // Docks have no error colour: an entry that asks for attention is the nearest they show.
    properties.insert(QStringLiteral("urgent"), state == TaskbarState::Error);
    signal << QStringLiteral("application://") + QString::fromUtf8(DesktopFileId) << properties;
    bus_.send(signal);
}

}  // namespace vigie
