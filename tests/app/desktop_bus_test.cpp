// What the Qt platform tells the desktop over the session bus: the update's progress on the
// launcher entry (com.canonical.Unity.LauncherEntry), and the update log shown by the file
// manager (org.freedesktop.FileManager1), or its folder opened when none answers. The tests run
// on a private session bus (dbus-run-session); the NoSessionBus tests run without one.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <string>
#include <vector>

#include "app/qt/file_manager.h"
#include "app/qt/launcher_entry.h"
#include "app/qt/qt_platform.h"

namespace vigie::test {

// Hears the launcher entry's signals, as a dock does.
class Dock : public QObject {
    Q_OBJECT

  public:
    struct Update {
        QString appUri;
        QVariantMap properties;
    };
    std::vector<Update> updates;

  public slots:
    void update(const QString& appUri, const QVariantMap& properties) {
        updates.push_back({appUri, properties});
    }
};

// A file manager that answers ShowItems and writes down what it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

  public:
    QStringList shown;

  public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

namespace {

// Lets the event loop run until the condition holds; false if it never does.
bool eventually(const std::function<bool()>& condition) {
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > 10'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// The bus's own answer to a call comes after everything sent before it: once a ping of the
// bus itself has come back, every signal sent before has been routed.
void flush(QDBusConnection& connection) {
    connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
}

class DesktopBusTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()); }
};

TEST_F(DesktopBusTest, TheLauncherEntryShowsProgressErrorAndNothing) {
    QDBusConnection listener =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("dock"));
    Dock dock;
    ASSERT_TRUE(
        listener.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                         QStringLiteral("Update"), &dock, SLOT(update(QString, QVariantMap))));
    flush(listener);

    QtPlatform platform;
    platform.setTaskbarProgress(TaskbarState::Normal, 42);
    platform.setTaskbarProgress(TaskbarState::Error, 60);
    platform.setTaskbarProgress(TaskbarState::None, 0);
    ASSERT_TRUE(eventually([&] { return dock.updates.size() >= 3; }));

    struct Want {
        double progress;
        bool visible, urgent;
    };
    const Want wanted[] = {{0.42, true, false}, {0.60, true, true}, {0.0, false, false}};
    ASSERT_EQ(dock.updates.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const Dock::Update& u = dock.updates[i];
        // The id of the desktop file that the package installs.
        EXPECT_EQ(u.appUri.toStdString(), "application://example.vigie_k7.Updater.desktop");
        EXPECT_DOUBLE_EQ(u.properties.value("progress").toDouble(), wanted[i].progress) << i;
        EXPECT_EQ(u.properties.value("progress").typeId(), QMetaType::Double) << i;
        EXPECT_EQ(u.properties.value("progress-visible").toBool(), wanted[i].visible) << i;
        EXPECT_EQ(u.properties.value("urgent").toBool(), wanted[i].urgent) << i;
    }
    EXPECT_TRUE(QFile::exists(QStringLiteral(VIGIE_PACKAGING_DIR "/") + DesktopFileId));
    QDBusConnection::disconnectFromBus(QStringLiteral("dock"));
}

TEST_F(DesktopBusTest, TheFileManagerIsAskedToShowTheLogItself) {
    QDBusConnection service =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("files"));
    FakeFileManager fileManager;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                       &fileManager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    // A path with a blank and an accent, as a user's folder may have.
    const std::string log = "/home/Jean Dupont/.local/state/vigie-k7/mises à jour/updates.log";
    std::vector<QUrl> foldersOpened;
    FileManager(QDBusConnection::sessionBus(), [&](const QUrl& folder) {
        foldersOpened.push_back(folder);
    }).showFile(log);
    ASSERT_TRUE(eventually([&] { return !fileManager.shown.isEmpty(); }));
    EXPECT_EQ(fileManager.shown,
              QStringList{QUrl::fromLocalFile(QString::fromStdString(log)).toString()});
    // Let the answer come back: a file manager that answered is not followed by the folder.
    QDBusConnection bus = QDBusConnection::sessionBus();
    flush(bus);
    QCoreApplication::processEvents();
    EXPECT_TRUE(foldersOpened.empty());

    service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("files"));
}

TEST_F(DesktopBusTest, WithoutAFileManagerTheFolderOpens) {
    const std::string log = "/home/Jean Dupont/.local/state/vigie-k7/updates.log";
    std::vector<QUrl> foldersOpened;
    FileManager(QDBusConnection::sessionBus(), [&](const QUrl& folder) {
        foldersOpened.push_back(folder);
    }).showFile(log);
    // The bus answers that no such service exists, and the window did not wait for it.
    EXPECT_TRUE(foldersOpened.empty());
    ASSERT_TRUE(eventually([&] { return !foldersOpened.empty(); }));
    EXPECT_EQ(foldersOpened,
              std::vector<QUrl>{QUrl::fromLocalFile("/home/Jean Dupont/.local/state/vigie-k7")});
}

TEST(NoSessionBus, NothingIsSentAndNothingFails) {
    ASSERT_FALSE(QDBusConnection::sessionBus().isConnected());
    QtPlatform platform;
    platform.setTaskbarProgress(TaskbarState::Normal, 42);
    platform.setTaskbarProgress(TaskbarState::Error, 42);
    platform.setTaskbarProgress(TaskbarState::None, 0);
    // The folder opens as the desktop opens folders, at once.
    std::vector<QUrl> foldersOpened;
    FileManager(QDBusConnection::sessionBus(), [&](const QUrl& folder) {
        foldersOpened.push_back(folder);
    }).showFile("/tmp/vigie-k7/updates.log");
    EXPECT_EQ(foldersOpened, std::vector<QUrl>{QUrl::fromLocalFile("/tmp/vigie-k7")});
}

}  // namespace
}  // namespace vigie::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

#include "desktop_bus_test.moc"
