#include "app_delegate.h"
#include "main/app_entry.h"
#include "main_window.h"
#include "state/app_graph.h"
#include "platform/platform_registry.h"
#include "register_platform_services.h"

#include <QApplication>

using namespace veltvpn;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VeltVPN"));
    QApplication::setOrganizationName(QStringLiteral("VeltVPN"));
    QApplication::setQuitOnLastWindowClosed(host::AppDelegate::terminateAfterLastWindowClosed);

    host::MainWindow window;
    PlatformRegistry registry;
    host::RegisterGeneratedPlugins(registry, &window);

    AppRuntime runtime = startApp(registry);
    const int code = QApplication::exec();
    runtime.shutdown();
    return code;
}
