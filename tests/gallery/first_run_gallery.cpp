// The first-run screens: splash, the introduction's pages, sign-in in its states.

#include "first_run_fixture.h"
#include "gallery.h"
#include "screens/login/login_screen.h"
#include "screens/onboarding/onboarding_screen.h"
#include "screens/onboarding/pager.h"
#include "screens/splash_screen.h"
#include "views/action_button.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

namespace veltvpn::gallery {

namespace {

using namespace std::chrono_literals;

// The first-run fixture's graph and fakes, held by the view it serves.
struct Scene final : test::FirstRunTest {
    // An empty body, because gtest's TestBody is pure virtual and the scene is built directly.
    void TestBody() override {}
    // Public access to the fixture's graph, clock and backend for the lambdas that arrange each
    // state.
    AppGraph& g() { return *graph; }
    test::VirtualTime& clock() { return time; }
    test::TimedHttp& server() { return backend; }
};

// Runs prepare on a fresh scene before the view is built, so the view starts from the prepared
// fakes, and ties the scene's lifetime to the view.
template <class View>
QWidget* inScene(std::function<void(Scene&)> prepare = {}) {
    auto scene = std::make_shared<Scene>();
    if (prepare) prepare(*scene);
    auto* view = new View(scene->g());
    keepWith(view, scene);
    return view;
}

// Reads the raw pointer that login() stores, so it only works on views built by login().
Scene& sceneOf(QWidget* view) { return *static_cast<Scene*>(view->property("scene").value<void*>()); }

// Spins the event loop in 20 ms slices for up to 2000 ms of real time, and returns whether or not
// done became true.
void waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

State page(const char* name, int index) {
    return {name, [](const QString&) { return inScene<OnboardingScreen>(); },
            [index](QWidget* view) {
                auto* pager = view->findChild<Pager*>("pager");
                // Animates rather than jumps, and the loop then waits for the pager to arrive.
                pager->animateTo(index);
                waitFor([&] { return pager->current() == index; });
                QTest::qWait(400);  // the dots move to the page after it settles
            }};
}

// A sign-in screen whose scene is reachable from afterShow.
QWidget* login(std::function<void(Scene&)> prepare = {}) {
    auto scene = std::make_shared<Scene>();
    if (prepare) prepare(*scene);
    auto* view = new LoginScreen(scene->g());
    // A raw pointer in a property; keepWith below keeps the scene alive for as long as the view.
    view->setProperty("scene", QVariant::fromValue(static_cast<void*>(scene.get())));
    keepWith(view, scene);
    return view;
}

void submit(QWidget* view, const QString& code) {
    auto* field = view->findChild<QLineEdit*>("codeField");
    field->setText(code);
    // Return submits the code the way a user would.
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
}

void pressFreeHour(QWidget* view, std::chrono::milliseconds then) {
    QTest::mouseClick(view->findChild<ActionButton*>("freeHourButton"), Qt::LeftButton);
    // Virtual time after the click sets how far the free hour has gone: 0 ms is still connecting,
    // and 5000 ms is connected.
    sceneOf(view).clock().advance(then);
    QApplication::processEvents();
}

const bool splash = add({"splash_screen", {440, 820}, {{"deciding", [](const QString&) { return inScene<SplashScreen>(); }}}, true});

const bool onboarding = add({"onboarding_screen",
                             {440, 820},
                             {page("page1", 0), page("page2", 1), page("page3", 2)},
                             true});

const bool signIn = add(
    {"login_screen",
     {440, 820},
     {
         {"empty", [](const QString&) { return login(); }},
         {"typing", [](const QString&) { return login(); },
          [](QWidget* view) { view->findChild<QLineEdit*>("codeField")->setText("A1B2"); }},
         {"loading",
          [](const QString&) { return login([](Scene& s) { s.server().delays["/app/auth"] = 3600000ms; }); },
          [](QWidget* view) { submit(view, "a1b2c3"); }},
         {"error", [](const QString&) { return login(); }, [](QWidget* view) { submit(view, "ffffff"); }},
         {"free_hour_connecting", [](const QString&) { return login(); },
          [](QWidget* view) { pressFreeHour(view, 0ms); }},
         {"free_hour_connected", [](const QString&) { return login(); },
          [](QWidget* view) { pressFreeHour(view, 5000ms); }},
         {"free_hour_ended", [](const QString&) { return login(); },
          [](QWidget* view) {
              pressFreeHour(view, 5000ms);
              // A further hour of virtual time after connecting, enough for the free hour to end.
              sceneOf(view).clock().advance(3600s);
              QApplication::processEvents();
          }},
         {"free_hour_error",
          [](const QString&) {
              return login([](Scene& s) {
                  // Wraps the fixture's existing answer so that only /app/onboard fails with a
                  // refused connection and every other path answers as before.
                  auto answer = s.server().answer;
                  s.server().answer = [answer](const HttpRequest& request) {
                      if (request.url.path() == "/app/onboard") throw HttpError(HttpErrorKind::connectionError, "refused");
                      return answer(request);
                  };
              });
          },
          [](QWidget* view) { pressFreeHour(view, 60000ms); }},
     },
     true});

}  // namespace

}  // namespace veltvpn::gallery
