// The settings screen in its states, each dialog included, inside a real root over a faked graph.

#include "connection_fixture.h"
#include "fake_keychain.h"
#include "fake_platform.h"
#include "fake_preferences.h"
#include "gallery.h"
#include "graph_fixture.h"
#include "main/navigator.h"
#include "main/veltvpn_app.h"
#include "platform/keychain.h"
#include "platform/preferences.h"
#include "screens/settings/settings_screen.h"

#include <QAbstractButton>
#include <QApplication>

namespace veltvpn::gallery {

namespace {

using namespace std::chrono_literals;

// Everything a settings screen needs, kept with the view.
struct World {
    // Declared first because members are built in declaration order and the backend takes this
    // clock.
    test::VirtualTime time;
    test::TimedHttp backend{time};
    PlatformRegistry platform;
    // Shared so the test can seed values here while the API client built below reads and writes
    // the same object.
    std::shared_ptr<test::FakePreferences> preferences = std::make_shared<test::FakePreferences>();
    std::unique_ptr<AppGraph> graph;

    // Without withVersion no app_info service is registered, which is what the version_loading
    // state shows.
    explicit World(bool withVersion) {
        platform.registerService<Keychain>(QStringLiteral("keychain"), std::make_shared<test::FakeKeychain>());
        platform.registerService<Preferences>(QStringLiteral("preferences"), preferences);
        if (withVersion)
            platform.registerService<AppInfo>(QStringLiteral("app_info"), std::make_shared<test::FakeAppInfo>("1.4.2", "17"));
        // Every request, whatever its path, gets the same 200 answer carrying version 1.5.0 and a
        // download URL.
        backend.answer = [](const HttpRequest&) {
            HttpResponse response;
            response.status = 200;
            response.body = Json{{"version", "1.5.0"}, {"url", "https://example.com/dl"}};
            return response;
        };
        // The graph is built only after the services are registered on the platform it is given.
        graph = std::make_unique<AppGraph>(platform);
        test::useVirtualTime(*graph, time);
        // The API client is replaced so its requests go to this backend and it uses the shared
        // preferences and the graph's timers and clock, which useVirtualTime has already switched.
        graph->overrideWith(apiClientProvider, [this](GraphHandle& handle) {
            ApiClientSettings settings{QStringLiteral("https://one.test"), QStringLiteral("https://two.test"), {}};
            return std::make_unique<ApiClient>(backend.factory(), preferences, handle.graph().read(timersProvider),
                                               handle.graph().read(clockProvider), DeviceFacts::fromSystem(), settings);
        });
    }
};

// Returns a root application with a settings screen pushed on its navigator; `language` becomes
// the system language list and `chosen` the user's locale choice.
QWidget* settingsIn(const QString& language, bool switchesOn = false, bool withVersion = true,
                    std::optional<QString> chosen = std::nullopt) {
    auto world = std::make_shared<World>(withVersion);
    if (switchesOn) {
        world->preferences->values.insert(QStringLiteral("setting_auto_connect"), true);
        world->preferences->values.insert(QStringLiteral("setting_lock_server"), true);
    }
    // Set before the root is built, so the first frame already uses it; nullopt leaves no choice
    // recorded.
    world->graph->read(localeProvider).set(chosen);
    AppGraph& graph = *world->graph;
    auto* root = new VeltVpnApp(graph, {}, [language] { return QStringList{language}; });
    root->navigator().push(new SettingsScreen(graph, {[](QUrl) {}, {}}));
    // Ties the World to the root so the graph outlives every widget that reads it.
    keepWith(root, world);
    return root;
}

void click(QWidget* view, const char* name) {
    // A name that matches no button clicks nothing; events are processed either way so an opened
    // dialog is in the picture.
    if (auto* button = view->findChild<QAbstractButton*>(QString::fromLatin1(name))) button->click();
    QApplication::processEvents();
}

// Each state builds its own root; the two dialog states click a row after building so the dialog
// opens over the screen.
const bool settings = add({"settings_screen",
                           {440, 820},
                           {
                               {"default", [](const QString& l) { return settingsIn(l); }},
                               {"switches_on", [](const QString& l) { return settingsIn(l, true); }},
                               {"russian_chosen", [](const QString& l) { return settingsIn(l, false, true, QString("ru")); }},
                               {"version_loading", [](const QString& l) { return settingsIn(l, false, false); }},
                               {"language_dialog", [](const QString& l) { return settingsIn(l); },
                                [](QWidget* view) { click(view, "languageRow"); }},
                               {"update_dialog", [](const QString& l) { return settingsIn(l); },
                                [](QWidget* view) { click(view, "updateRow"); }},
                           },
                           /*fill=*/true});

}  // namespace

}  // namespace veltvpn::gallery
