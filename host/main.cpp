#include "app_delegate.h"
#include "main/app_entry.h"
#include "main_window.h"
#include "state/app_graph.h"
#include "platform/platform_registry.h"
#include "qt_deep_link_receiver.h"
#include "register_platform_services.h"
#include "single_instance.h"
#include "build_constants.h"

#include <QApplication>
#include <QUrl>

using namespace veltvpn;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VeltVPN"));
    QApplication::setOrganizationName(QStringLiteral("VeltVPN"));
    QApplication::setQuitOnLastWindowClosed(host::AppDelegate::terminateAfterLastWindowClosed);

    // A second start hands its link to the running one and leaves at once.
    const QStringList links = host::linksIn(QApplication::arguments());
    const QString instanceName = QString::fromUtf8(build::keychainService).toLower();
    host::SingleInstance instance(host::SingleInstance::defaultDirectory(), instanceName);
    if (!instance.becomePrimary()) return instance.forward(links) ? 0 : 1;

    host::MainWindow window;
    auto deepLinks = std::make_shared<host::QtDeepLinkReceiver>(links);
    QObject::connect(&instance, &host::SingleInstance::contacted, &window, [&window, deepLinks](const QStringList& later) {
        for (const QString& link : later) deepLinks->receive(QUrl(link));
        // A second start means the user is looking for the window.
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    PlatformRegistry registry;
    host::RegisterGeneratedPlugins(registry, &window, deepLinks);

    AppRuntime runtime = startApp(registry);
    const int code = QApplication::exec();
    runtime.shutdown();
    return code;
}
