#pragma once

#include "base/registration.h"
#include "base/run_guard.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace veltvpn {

class AppGraph;

// Lives around every screen for the whole run, so links reach the application whatever is shown.
// A link "veltvpn://…?code=XXXXXX" signs in with its code when nobody is signed in; it changes no screen.
class DeepLinkHandler final : public QWidget {
    Q_OBJECT
public:
    DeepLinkHandler(AppGraph& graph, QWidget* child, QWidget* parent = nullptr);
    ~DeepLinkHandler() override;

private:
    QCoro::Task<> _init();
    void _handle(const QUrl& link);

    AppGraph& _graph;
    const QRegularExpression _codeRe;
    std::optional<QString> _lastLinkCode;
    Registration _linkSubscription;
    Lifetime _lifetime;
};

}  // namespace veltvpn
