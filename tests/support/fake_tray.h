/*
 * A tray fake that keeps whatever it is given in public fields, can be told to throw on icon, menu
 * or message, and lets the test play clicks through the handlers handed to listen.
 */
#pragma once

#include "platform/tray_facility.h"

#include <QList>
#include <QPair>
#include <QString>

#include <stdexcept>

namespace veltvpn::test {

// Records what the tray is asked to show; clicks are played by the test.
class FakeTray final : public TrayFacility {
public:
    Registration listen(Events e) override {
        events = std::move(e);
        // Releasing the registration clears the handlers; the lambda captures this, so the
        // registration must not outlive the tray.
        return Registration([this] { events = {}; });
    }
    bool isAvailable() const override { return available; }
    void setIcon(const QString& path) override {
        if (failIcon) throw std::runtime_error("no image");
        icon = path;
    }
    // Ids start at 1 and grow by one per call, so none repeats.
    int newItemId() override { return ++lastId; }
    void setContextMenu(const QList<TrayMenuItem>& items) override {
        // A refused menu leaves the previous menu and menusSet unchanged.
        if (failMenu) throw std::runtime_error("menu refused");
        menu = items;
        ++menusSet;
    }
    void setToolTip(const QString& text) override { toolTip = text; }
    void popUpContextMenu() override { ++popUps; }
    void showMessage(const QString& title, const QString& body) override {
        if (failMessage) throw std::runtime_error("no notifications");
        messages.append({title, body});
    }
    void destroy() override { destroyed = true; }

    // Returns the id of the first item in the current menu with this key, or -1 when none has it.
    int idOf(const QString& key) const {
        for (const auto& item : menu)
            if (item.key == key) return item.id;
        return -1;
    }
    // An unknown key sends -1, so a test can also play a click on an item that is not in the menu.
    void choose(const QString& key) { events.menuItemClick(idOf(key)); }

    Events events;
    bool available = true;
    bool failIcon = false;
    bool failMenu = false;
    bool failMessage = false;
    QString icon;
    QList<TrayMenuItem> menu;
    int menusSet = 0;
    QString toolTip;
    int popUps = 0;
    QList<QPair<QString, QString>> messages;  // (title, body)
    bool destroyed = false;
    int lastId = 0;
};

}  // namespace veltvpn::test
