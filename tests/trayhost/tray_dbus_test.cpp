// The tray's messages where the desktop has a status notifier host: Qt then puts the icon on D-Bus and
// hands a message to the session's notification service. Both services are stand-ins on the test's own
// session bus, served from a thread of their own (Qt asks the watcher with blocking calls). A drop while
// the window is hidden reaches the notification service; its default action brings the window back.
#include "host_tray_fixture.h"
#include "base/detached_task.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QLabel>
#include <QMutex>
#include <QSystemTrayIcon>
#include <QThread>

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* busName = "veltvpn-fake-desktop";

// The host side of the status notifier protocol: one host, items register with it.
class FakeWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const {
        const QMutexLocker lock(&_mutex);
        return _items;
    }
public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) {
        const QMutexLocker lock(&_mutex);
        _items << service;
    }
    void RegisterStatusNotifierHost(const QString&) {}
Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    mutable QMutex _mutex;
    QStringList _items;
};

// The desktop's notification service: records what it is asked to show.
class FakeNotifications final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Shown> shown() const {
        const QMutexLocker lock(&_mutex);
        return _shown;
    }
public Q_SLOTS:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int) {
        const QMutexLocker lock(&_mutex);
        _shown.append({summary, body, actions});
        return uint(_shown.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    void CloseNotification(uint) {}
    // The user clicks the message: its default action.
    void click(uint id) { Q_EMIT ActionInvoked(id, QStringLiteral("default")); }
Q_SIGNALS:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    mutable QMutex _mutex;
    QList<Shown> _shown;
};

// Both services on a connection of their own, answered on the thread they live in (and end in).
class FakeDesktop {
public:
    // Registered first (the connection gives each object helpers of its own), then moved to the thread.
    bool start() {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(busName));
        if (!bus.isConnected()) return false;
        const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties;
        const bool registered =
            bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), watcher, exported) &&
            bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), notifications, exported);
        for (QObject* object : {static_cast<QObject*>(watcher), static_cast<QObject*>(notifications)}) {
            object->moveToThread(&_thread);
            QObject::connect(&_thread, &QThread::finished, object, &QObject::deleteLater);
        }
        _thread.start();
        return registered && bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")) &&
               bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~FakeDesktop() {
        _thread.quit();
        _thread.wait();
    }

    FakeWatcher* watcher = new FakeWatcher();
    FakeNotifications* notifications = new FakeNotifications();

private:
    QThread _thread;
};

FakeDesktop* desktop = nullptr;

using TrayDbusTest = HostTrayTest;

}  // namespace

TEST_F(TrayDbusTest, ADropWhileTheWindowIsHiddenReachesTheNotificationServiceAndItsClickOpensTheWindow) {
    signIn();
    view = std::make_unique<DesktopTray>(*graph, new QLabel("content"));
    ASSERT_TRUE(waitFor([] { return !desktop->watcher->items().isEmpty(); })) << "the icon did not register";
    startDetached(controller().connect(), "connect");
    time.advance(1700ms);
    ASSERT_EQ(stage(), VpnStage::connected);
    ASSERT_FALSE(mainWindow->isVisible());
    // The user's own connect told nothing.
    QApplication::processEvents();
    EXPECT_TRUE(desktop->notifications->shown().isEmpty());

    // Two failed health checks: the repair begins while nobody looks at the window.
    exitIpAnswers = probeAnswers = false;
    time.advance(40s);
    ASSERT_EQ(stage(), VpnStage::reconnecting);
    ASSERT_TRUE(waitFor([] { return !desktop->notifications->shown().isEmpty(); })) << "no notification arrived";
    const auto shown = desktop->notifications->shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].summary, "Connection lost");
    EXPECT_EQ(shown[0].body, "VeltVPN is restoring the tunnel.");

    // A click on it brings the window.
    QMetaObject::invokeMethod(desktop->notifications, "click", Qt::QueuedConnection, Q_ARG(uint, 1));
    EXPECT_TRUE(waitFor([&] { return mainWindow->isVisible(); })) << "the click did not open the window";
}

int main(int argc, char** argv) {
    if (qgetenv("DISPLAY").isEmpty()) {
        std::puts("no X display: skipped");
        return 77;
    }
    if (qgetenv("DBUS_SESSION_BUS_ADDRESS").isEmpty()) {
        std::puts("no D-Bus session bus: skipped");
        return 77;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    // The services before the first tray icon: Qt looks for a host once per process.
    FakeDesktop fake;
    if (!fake.start()) {
        std::puts("the session bus refused the stand-in services (another desktop owns them): skipped");
        return 77;
    }
    desktop = &fake;
    if (!waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000)) {
        std::puts("FAIL: Qt does not see the status notifier host");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "tray_dbus_test.moc"
