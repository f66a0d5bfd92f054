#include "main/deep_link_handler.h"

#include "base/detached_task.h"
#include "platform/deep_link_receiver.h"
#include "platform/platform_registry.h"
#include "state/app_providers.h"
#include "views/pass_through.h"

#include <QLoggingCategory>
#include <QUrlQuery>

namespace veltvpn {

namespace {

Q_LOGGING_CATEGORY(lcDeepLink, "veltvpn.deeplink")

const QString scheme = QStringLiteral("veltvpn");

// Nobody waits for the outcome: the notifier publishes it.
QCoro::Task<> signIn(AuthNotifier& auth, QString code) { co_await auth.login(std::move(code)); }

}  // namespace

DeepLinkHandler::DeepLinkHandler(AppGraph& graph, QWidget* child, QWidget* parent)
    : QWidget(parent), _graph(graph), _codeRe(QStringLiteral("^[0-9a-fA-F]{6}$")) {
    wrapChild(this, child);
    startDetached(_init(), "deep links");
}

DeepLinkHandler::~DeepLinkHandler() { _linkSubscription.cancel(); }

QCoro::Task<> DeepLinkHandler::_init() {
    const RunToken run = _lifetime.token();
    auto receiver = _graph.platform().find<DeepLinkReceiver>();
    if (!receiver) co_return;
    // The link that launched the application, if asking works and there is one.
    std::optional<QUrl> initial;
    try {
        initial = co_await receiver->initialLink();
    } catch (...) {
        initial.reset();
    }
    if (run.stale()) co_return;
    if (initial) {
        try {
            _handle(*initial);
        } catch (...) {
        }
    }
    // Every later link.
    _linkSubscription = receiver->onLink([this](const QUrl& link) {
        try {
            _handle(link);
        } catch (...) {
        }
    });
}

void DeepLinkHandler::_handle(const QUrl& link) {
    // Schemes compare without regard to case.
    if (link.scheme().compare(scheme, Qt::CaseInsensitive) != 0) return;
    const QString code = QUrlQuery(link).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).trimmed();
    if (!_codeRe.match(code).hasMatch()) return;
    // The same code twice in one run acts once.
    if (_lastLinkCode == code) return;
    _lastLinkCode = code;
    qCDebug(lcDeepLink) << "[deeplink] activating a sign-in code from a link";
    AuthNotifier& auth = _graph.read(authProvider);
    if (auth.state().phase == AuthPhase::loggedIn) return;
    startDetached(signIn(auth, code), "sign-in from a link");
}

}  // namespace veltvpn
