/*
 * Runs the tray icon and its menu, both created lazily and held through QPointer, so a deleted
 * object reads as null. Icon activation, menu item clicks and message clicks are turned into
 * notifications on four listener lists, and listen joins one callback to each under a single
 * Registration. The menu is rebuilt whole on each setContextMenu, and every item carries the
 * caller's id through to its click. destroy drops the icon but keeps the menu.
 */
#include "qt_tray_facility.h"

#include "views/image_file.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <stdexcept>

namespace veltvpn::host {

QtTrayFacility::QtTrayFacility() = default;

// A QPointer whose object is already deleted yields null here, and deleting null does nothing.
QtTrayFacility::~QtTrayFacility() {
    delete _icon.data();
    delete _menu.data();
}

Registration QtTrayFacility::listen(Events events) {
    // Each callback is wrapped so that an empty std::function in Events is skipped rather than
    // called.
    auto down = _mouseDown.add([f = events.iconMouseDown] { if (f) f(); });
    auto right = _rightMouseDown.add([f = events.iconRightMouseDown] { if (f) f(); });
    auto click = _itemClick.add([f = events.menuItemClick](const int& id) { if (f) f(id); });
    auto message = _messageClick.add([f = events.messageClick] { if (f) f(); });
    // The four registrations share one tuple. The returned Registration's action replaces all four
    // at once with empty ones.
    auto all = std::make_shared<std::tuple<Registration, Registration, Registration, Registration>>(
        std::move(down), std::move(right), std::move(click), std::move(message));
    return Registration([all] { *all = {}; });
}

bool QtTrayFacility::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

QSystemTrayIcon* QtTrayFacility::_ensureIcon() {
    // The icon is created on first need, and its signals are connected once, together with it.
    if (_icon) return _icon;
    _icon = new QSystemTrayIcon();
    connect(_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain click (Trigger) and a right click (Context) are passed on; other activation
        // reasons are dropped.
        if (reason == QSystemTrayIcon::Trigger) _mouseDown.notify();
        if (reason == QSystemTrayIcon::Context) _rightMouseDown.notify();
    });
    connect(_icon, &QSystemTrayIcon::messageClicked, this, [this] { _messageClick.notify(); });
    return _icon;
}

void QtTrayFacility::setIcon(const QString& path) {
    const QImage file = readImageFile(path);
    // An unreadable image throws before any icon is created or shown.
    if (file.isNull()) throw std::runtime_error("no tray image at " + path.toStdString());
    const QIcon image(QPixmap::fromImage(file));
    QSystemTrayIcon* icon = _ensureIcon();
    icon->setIcon(image);
    // Setting the icon also shows it, so the tray entry appears with the first setIcon.
    icon->show();
}

void QtTrayFacility::setContextMenu(const QList<TrayMenuItem>& items) {
    // A new menu each time: the old one may be emitting the click that caused this rebuild.
    auto* menu = new QMenu();
    menu->setObjectName(QStringLiteral("trayMenu"));
    for (const TrayMenuItem& item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.label);
        // The item's key becomes the action's object name, so the action can be found by name.
        action->setObjectName(item.key);
        const int id = item.id;
        // The id is captured by value, so a click reports the id the caller assigned, not the
        // item's position in the list.
        connect(action, &QAction::triggered, this, [this, id] { _itemClick.notify(id); });
    }
    QSystemTrayIcon* icon = _ensureIcon();
    icon->setContextMenu(menu);
    // The old menu is deleted only once control is back in the event loop, after any click handler
    // still running on it.
    if (_menu) _menu->deleteLater();
    _menu = menu;
}

void QtTrayFacility::setToolTip(const QString& text) { _ensureIcon()->setToolTip(text); }

void QtTrayFacility::popUpContextMenu() {
    // Where the system opens the menu on a right click itself, it is already up.
    if (_menu && !_menu->isVisible()) _menu->popup(QCursor::pos());
}

void QtTrayFacility::showMessage(const QString& title, const QString& body) {
    // Only from an icon that is shown: a message from no icon would not be seen.
    if (!_icon || !_icon->isVisible()) throw std::runtime_error("no tray icon to show a message from");
    // The message shows the tray's own icon.
    _icon->showMessage(title, body, QIcon(_icon->icon()));
}

void QtTrayFacility::destroy() {
    if (!_icon) return;
    _icon->hide();
    // Deletion is deferred, but _icon is cleared at once, so a later setIcon, setToolTip or
    // setContextMenu builds a fresh icon.
    _icon->deleteLater();
    _icon = nullptr;
}

}  // namespace veltvpn::host
