#include "screens/home/subscription_banner.h"

#include "l10n/app_localizations.h"
#include "l10n/date_format.h"
#include "theme/palette.h"
#include "views/action_button.h"
#include "views/card.h"
#include "views/icon_view.h"
#include "views/list_row.h"
#include "views/progress_ring.h"

#include <QVBoxLayout>

namespace veltvpn {

SubscriptionBanner::SubscriptionBanner(std::function<void()> renew, QWidget* parent)
    : QWidget(parent), _renew(std::move(renew)), _row(new ListRow({})) {
    setObjectName(QStringLiteral("subscriptionBanner"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(this);
    card->body()->addWidget(_row);
    layout->addWidget(card);
    _row->setObjectName(QStringLiteral("subscriptionRow"));
    _row->setInteractive(false);
}

void SubscriptionBanner::showLoading() {
    const AppLocalizations& texts = AppLocalizations::of(this);
    _row->setLeading(new ProgressRing(24, 2, palette::brandBlue));
    _row->setTitle(texts.checkingSubscription());
    _row->setSubtitle({});
    _row->setTrailing(nullptr);
}

void SubscriptionBanner::showFailure(const QString& errorText) {
    const AppLocalizations& texts = AppLocalizations::of(this);
    auto* icon = new IconView(Icon::error, 24);
    icon->setColour(palette::dangerRed);
    _row->setLeading(icon);
    _row->setTitle(texts.subscriptionLoadFailed());
    _row->setSubtitle(errorText);
    _row->setTrailing(nullptr);
}

void SubscriptionBanner::showSubscription(const Subscription& subscription, const Clock& clock) {
    const AppLocalizations& texts = AppLocalizations::of(this);
    // Expired: inactive, or active with an expiry in the past.
    const bool expired = !subscription.active || subscription.isExpired(clock);
    // Icon.
    auto* icon = new IconView(expired ? Icon::lockClock : Icon::verifiedUser, 24);
    icon->setColour(expired ? palette::dangerRed : palette::accentTeal);
    _row->setLeading(icon);
    // Title.
    if (expired)
        _row->setTitle(texts.subscriptionExpired());
    else
        _row->setTitle(subscription.plan.isEmpty() ? texts.subscriptionActive() : subscription.plan);
    // Subtitle.
    QString subtitle;
    if (subscription.expiresAt && expired) {
        subtitle = texts.renewInBot();
    } else if (subscription.expiresAt) {
        subtitle = texts.validUntil(formatShortDate(subscription.expiresAt->toDateTime(), texts.languageCode()));
        if (const auto days = subscription.daysLeft(clock)) subtitle += QStringLiteral(" · ") + texts.daysLeft(*days);
    }
    _row->setSubtitle(subtitle);
    // The renew button: prominent when expired.
    _row->setTrailing(_renewButton(expired));
}

QWidget* SubscriptionBanner::_renewButton(bool prominent) {
    auto* button = new ActionButton(prominent ? ActionButton::Kind::primary : ActionButton::Kind::text,
                                    AppLocalizations::of(this).renew());
    button->setObjectName(QStringLiteral("renewButton"));
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (_renew) _renew();
    });
    return button;
}

}  // namespace veltvpn
