// The tray of the host under X11 with a real tray host and the host's own main window: the icon is
// embedded, real clicks on it and on its menu reach the tray view, which connects, disconnects and quits
// through the controller; closing the window hides it and keeps the tunnel; a drop while the window is
// hidden shows a message on the display, and a click on it brings the window.
#include "host_tray_fixture.h"
#include "base/detached_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

QString xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A real pointer click at a global position, through the X server.
void xClick(const QPoint& at, int button) {
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QString::number(button)});
}

// The icon's own X window: a small window of this process inside the tray host. The toolkit's idea of
// the icon's geometry is not where an embedded icon sits, so the X server is asked.
QString iconWindow() {
    const QStringList windows = xdotool({QStringLiteral("search"), QStringLiteral("--pid"),
                                         QString::number(QCoreApplication::applicationPid())})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& window : windows) {
        int width = 0;
        int height = 0;
        for (const QString& line : xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
                                       .split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("WIDTH="))) width = line.mid(6).toInt();
            if (line.startsWith(QLatin1String("HEIGHT="))) height = line.mid(7).toInt();
        }
        if (width >= 8 && width <= 64 && height >= 8 && height <= 64) return window;
    }
    return {};
}

class TrayHostTest : public HostTrayTest {
protected:
    QRect iconArea() const { return tray->icon() ? tray->icon()->geometry() : QRect(); }
    QAction* action(const char* key) const { return tray->menu()->findChild<QAction*>(QString::fromLatin1(key)); }
    // Opens the menu with a right click on the icon and picks an item with a left click.
    void choose(const char* key) {
        const QString icon = iconWindow();
        ASSERT_FALSE(icon.isEmpty()) << "no icon window";
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("5"), QStringLiteral("5"),
                 QStringLiteral("click"), QStringLiteral("3")});
        ASSERT_TRUE(waitFor([&] { return tray->menu()->isVisible(); })) << "the menu did not open";
        // The click rebuilds the menu and the old one is deleted: watched through a guarded pointer.
        QPointer<QMenu> menu = tray->menu();
        xClick(menu->mapToGlobal(menu->actionGeometry(action(key)).center()), 1);
        ASSERT_TRUE(waitFor([&] { return !menu || !menu->isVisible(); }));
    }
};

}  // namespace

TEST_F(TrayHostTest, IconIsEmbeddedAndItsMenuConnectsDisconnectsAndQuits) {
    signIn();
    view = std::make_unique<DesktopTray>(*graph, new QLabel("content"));
    mainWindow->show();
    ASSERT_TRUE(waitFor([&] { return iconArea().width() > 0; })) << "the tray host did not embed the icon";
    EXPECT_EQ(tray->icon()->toolTip(), "VeltVPN — отключено");
    QStringList labels;
    for (QAction* a : tray->menu()->actions()) labels << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(labels, QStringList({"Открыть VeltVPN", "-", "Подключить", "Отключить", "-", "Выход"}));

    choose("connect");
    EXPECT_EQ(stage(), VpnStage::connecting);
    time.advance(1700ms);
    EXPECT_EQ(stage(), VpnStage::connected);
    EXPECT_EQ(tray->icon()->toolTip(), "VeltVPN — подключено");

    choose("disconnect");
    time.advance(2s);
    EXPECT_EQ(stage(), VpnStage::disconnected);
    EXPECT_EQ(tray->icon()->toolTip(), "VeltVPN — отключено");

    choose("connect");
    time.advance(1700ms);
    ASSERT_EQ(stage(), VpnStage::connected);
    // The window's close button hides it; the icon and the tunnel stay.
    mainWindow->close();
    EXPECT_TRUE(waitFor([&] { return !mainWindow->isVisible(); }));
    EXPECT_EQ(stage(), VpnStage::connected);
    EXPECT_NE(tray->icon(), nullptr);
    choose("quit");
    time.advance(3s);
    EXPECT_EQ(stage(), VpnStage::disconnected);
    EXPECT_FALSE(delegate->running);
    EXPECT_TRUE(waitFor([&] { return mainWindow.isNull() || !mainWindow->isVisible(); }));
    EXPECT_TRUE(waitFor([&] { return tray->icon() == nullptr; }));
}

// The balloon the tray shows a message in, once it is up.
QWidget* messageBalloon() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qstrcmp(widget->metaObject()->className(), "QBalloonTip") == 0 && widget->isVisible()) return widget;
    return nullptr;
}

TEST_F(TrayHostTest, ADropWhileTheWindowIsHiddenShowsATrayMessageAndItsClickOpensTheWindow) {
    signIn();
    view = std::make_unique<DesktopTray>(*graph, new QLabel("content"));
    ASSERT_TRUE(waitFor([&] { return iconArea().width() > 0; })) << "the tray host did not embed the icon";
    ASSERT_TRUE(QSystemTrayIcon::supportsMessages());
    startDetached(controller().connect(), "connect");
    time.advance(1700ms);
    ASSERT_EQ(stage(), VpnStage::connected);
    ASSERT_FALSE(mainWindow->isVisible());

    // Two failed health checks: the repair begins while nobody looks at the window.
    exitIpAnswers = probeAnswers = false;
    time.advance(40s);
    ASSERT_EQ(stage(), VpnStage::reconnecting);
    QWidget* balloon = nullptr;
    ASSERT_TRUE(waitFor([&] { return (balloon = messageBalloon()) != nullptr; })) << "no message on the display";
    QStringList texts;
    for (QLabel* label : balloon->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Connection lost")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("VeltVPN is restoring the tunnel.")) << texts.join(" | ").toStdString();
    // A picture of the display with the message, for a person to look at.
    if (const QString shot = qEnvironmentVariable("VELTVPN_TRAYHOST_SHOT"); !shot.isEmpty()) {
        waitFor([] { return false; }, 500);  // painted
        QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
    }

    // A click on the message brings the window.
    xClick(balloon->mapToGlobal(QPoint(balloon->width() / 2, balloon->height() / 2)), 1);
    EXPECT_TRUE(waitFor([&] { return mainWindow->isVisible(); })) << "the click did not open the window";
}

int main(int argc, char** argv) {
    if (qgetenv("DISPLAY").isEmpty()) {
        std::puts("no X display: skipped");
        return 77;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    if (!waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000)) {
        std::puts("no tray host on the display: skipped");
        return 77;
    }
    if (QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) != 0) {
        std::puts("xdotool missing: skipped");
        return 77;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
