#include "app_delegate.h"
#include "command_line.h"
#include "main/app_entry.h"
#include "main/remote_commands.h"
#include "main/veltvpn_app.h"
#include "main_window.h"
#include "state/app_graph.h"
#include "platform/platform_registry.h"
#include "qt_deep_link_receiver.h"
#include "register_platform_services.h"
#include "remote_cli.h"
#include "single_instance.h"

#include <QApplication>
#include <QUrl>

#include <memory>

using namespace veltvpn;

int main(int argc, char** argv) {
    // Commands, help and version need no display: they are answered before the application exists.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const host::CommandLine line = host::parseCommandLine(arguments);
    if (line.action != host::CommandLine::Action::run) return host::runCommandLine(argc, argv, line);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VeltVPN"));
    QApplication::setOrganizationName(QStringLiteral("VeltVPN"));
    QApplication::setQuitOnLastWindowClosed(host::AppDelegate::terminateAfterLastWindowClosed);

    // A second start hands its links to the running one and leaves at once.
    host::SingleInstance instance(host::SingleInstance::defaultDirectory(), host::SingleInstance::defaultName());
    if (!instance.becomePrimary()) return instance.forward(line.links, !line.hidden) ? 0 : 1;

    host::MainWindow window;
    auto deepLinks = std::make_shared<host::QtDeepLinkReceiver>(line.links);
    QObject::connect(&instance, &host::SingleInstance::contacted, &window,
                     [&window, deepLinks](const QStringList& later, bool show) {
                         for (const QString& link : later) deepLinks->receive(QUrl(link));
                         // A second start means the user is looking for the window (unless it starts hidden).
                         if (!show) return;
                         window.showNormal();
                         window.raise();
                         window.activateWindow();
                     });
    PlatformRegistry registry;
    host::RegisterGeneratedPlugins(registry, &window, deepLinks);

    AppRuntime runtime = startApp(registry, {.hidden = line.hidden});
    auto commands = std::make_unique<RemoteCommands>(
        *runtime.graph, [&runtime] { return runtime.root ? runtime.root->languageCode() : QStringLiteral("en"); });
    instance.setCommandHandler([&commands](RemoteRequest request) { return commands->execute(std::move(request)); });
    // The command line's quit, once its caller has the answer; shutting the graph down ends the core.
    // exit(), not quit(): quit() first asks the windows, and the main window only hides on close.
    QObject::connect(&instance, &host::SingleInstance::answered, &application, [](const RemoteRequest& request, bool ok) {
        if (ok && request.command == QLatin1String("quit")) QApplication::exit(0);
    });
    const int code = QApplication::exec();
    instance.setCommandHandler({});
    commands.reset();
    runtime.shutdown();
    return code;
}
