#pragma once

#include "connection_fixture.h"
#include "main/veltvpn_app.h"
#include "screens/home/home_screen.h"

#include <QPointer>

#include <memory>

namespace veltvpn::test {

// The home screen inside the application root, over the connection fixture's graph.
class HomeTest : public ConnectionTest {
protected:
    ~HomeTest() override;

    HomeScreen* showHome(const QString& language = QStringLiteral("en"));
    // Connects through the screen's own control and lets the verification pass.
    void connectFromHome();
    // Connected, then the traffic stops until the controller schedules a repair.
    void reachReconnecting();

    // The named view inside the root, or null.
    template <class T = QWidget>
    T* find(const QString& name) const {
        return root->findChild<T*>(name);
    }
    void click(QWidget* view);
    // Runs posted events (the first frame, deferred deletes).
    static void settle();

    std::unique_ptr<VeltVpnApp> root;
    QPointer<HomeScreen> home;
};

}  // namespace veltvpn::test
