/*
 * Drives the home screen through the real application root on virtual time: showHome sets the
 * locale, starts the controller's recording and builds the root, while connectFromHome and
 * reachReconnecting sign in, press the connect button and advance time to a stage they then
 * assert.
 */
#include "home_fixture.h"

#include <QCoreApplication>
#include <QTest>

using namespace std::chrono_literals;

namespace veltvpn::test {

HomeTest::~HomeTest() {
    // The root goes first so its deferred deletions run before the graph is torn down.
    root.reset();
    settle();
}

HomeScreen* HomeTest::showHome(const QString& language) {
    graph->read(localeProvider).set(language);
    controller();  // records the published stages from here on
    root = std::make_unique<VeltVpnApp>(*graph, [this] { return home = new HomeScreen(*graph); },
                                        [] { return QStringList{QStringLiteral("en-US")}; });
    root->resize(440, 820);
    root->show();
    settle();
    return home;
}

void HomeTest::connectFromHome() {
    signIn();
    click(find("connectButton"));
    // 900 ms of core start plus 800 ms, the same span reachReconnecting counts before its failed
    // tries.
    time.advance(1700ms);
    ASSERT_EQ(stage(), VpnStage::connected);
}

void HomeTest::reachReconnecting() {
    exitIpAnswers = false;
    probeAnswers = false;
    signIn();
    click(find("connectButton"));
    // Core start, then three failed tries with their pauses.
    time.advance(900ms + 800ms + 1500ms + 1500ms + 1500ms);
    ASSERT_EQ(stage(), VpnStage::reconnecting);
}

void HomeTest::click(QWidget* view) {
    ASSERT_NE(view, nullptr);
    // A null view fails the test before any click; otherwise the left button is clicked at the
    // view's centre.
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
}

void HomeTest::settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace veltvpn::test
