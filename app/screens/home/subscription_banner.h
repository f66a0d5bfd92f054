#pragma once

#include "base/clock.h"
#include "models/subscription.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace veltvpn {

class AppLocalizations;
class ListRow;

// The subscription card: a ring while the profile loads, the failure with its text, or the state of
// the subscription with a renew button (prominent once it has ended).
class SubscriptionBanner final : public QWidget {
    Q_OBJECT
public:
    explicit SubscriptionBanner(std::function<void()> renew, QWidget* parent = nullptr);

    void showLoading();
    void showFailure(const QString& errorText);
    void showSubscription(const Subscription& subscription, const Clock& clock);
    // Ended: the way to renew stands out.
    void showExpired();

    // "Valid until <date> · <n> days left", wrapping only between its two parts.
    static QString validityLine(const AppLocalizations& texts, const QString& date, std::optional<qint64> days);

    ListRow* row() const { return _row; }

private:
    QWidget* _renewButton(bool prominent);

    std::function<void()> _renew;
    ListRow* _row;
};

}  // namespace veltvpn
