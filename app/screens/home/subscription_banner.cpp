/*
 * Draws the subscription card as one non-interactive row inside a card, and swaps the row's
 * leading icon, title, subtitle and trailing widget for each state: loading, failure, active or
 * expired. Each show method sets all four parts of the row, so a state replaces whatever the
 * previous one left there, and the states can follow one another in any order. The renew button
 * calls the callback passed to the constructor. validityLine builds the active state's subtitle so
 * that it cannot break inside either of its halves.
 */
#include "screens/home/subscription_banner.h"

#include "l10n/app_localizations.h"
#include "l10n/date_format.h"
#include "l10n/service_texts.h"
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
    // Clearing the subtitle and the trailing widget matters here: otherwise a previous expiry line
    // or renew button would stay under the ring.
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
    _row->setSubtitle(displayText(errorText, texts));
    _row->setTrailing(nullptr);
}

void SubscriptionBanner::showSubscription(const Subscription& subscription, const Clock& clock) {
    // Expired: inactive, or active with an expiry in the past.
    if (!subscription.active || subscription.isExpired(clock)) {
        showExpired();
        return;
    }
    const AppLocalizations& texts = AppLocalizations::of(this);
    auto* icon = new IconView(Icon::verifiedUser, 24);
    icon->setColour(palette::accentTeal);
    _row->setLeading(icon);
    // A subscription with an empty plan name gets the generic active title instead of a blank
    // title.
    _row->setTitle(subscription.plan.isEmpty() ? texts.subscriptionActive() : subscription.plan);
    // No expiry date means no subtitle at all; with a date but no day count, validityLine returns
    // only the date part.
    _row->setSubtitle(subscription.expiresAt ? validityLine(texts,
                                                            formatShortDate(subscription.expiresAt->toDateTime(),
                                                                            texts.languageCode()),
                                                            subscription.daysLeft(clock))
                                             : QString());
    // A quiet text-style renew button while active; showExpired uses the primary kind.
    _row->setTrailing(_renewButton(false));
}

void SubscriptionBanner::showExpired() {
    const AppLocalizations& texts = AppLocalizations::of(this);
    auto* icon = new IconView(Icon::lockClock, 24);
    icon->setColour(palette::dangerRed);
    _row->setLeading(icon);
    _row->setTitle(texts.subscriptionExpired());
    _row->setSubtitle(texts.renewInBot());
    _row->setTrailing(_renewButton(true));
}

namespace {

// No break inside: spaces do not break, nor does the boundary between two ideographs.
QString unbroken(const QString& text) {
    constexpr QChar noBreakSpace(0x00A0);
    constexpr QChar wordJoiner(0x2060);
    // Any code point at or above 0x2E80 counts as ideographic here.
    const auto ideographic = [](QChar c) { return c.unicode() >= 0x2E80; };
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        out += c == QLatin1Char(' ') ? noBreakSpace : c;
        // A word joiner goes between two neighbours when either one is ideographic and neither is
        // a space. Example: "ab" stays as it is, two ideographs get one joiner between them, and
        // "a b" becomes a, no-break space, b.
        if (i + 1 < text.size() && (ideographic(c) || ideographic(text[i + 1])) && c != QLatin1Char(' ') &&
            text[i + 1] != QLatin1Char(' '))
            out += wordJoiner;
    }
    return out;
}

}  // namespace

QString SubscriptionBanner::validityLine(const AppLocalizations& texts, const QString& date,
                                         std::optional<qint64> days) {
    const QString until = unbroken(texts.validUntil(date));
    // With no day count there is nothing to separate, so the line is only the unbreakable date
    // part.
    if (!days) return until;
    // The separator stays at the end of the first line when the two parts need two.
    return until + QChar(0x00A0) + QStringLiteral("· ") + unbroken(texts.daysLeft(*days));
}

QWidget* SubscriptionBanner::_renewButton(bool prominent) {
    auto* button = new ActionButton(prominent ? ActionButton::Kind::primary : ActionButton::Kind::text,
                                    AppLocalizations::of(this).renew());
    button->setObjectName(QStringLiteral("renewButton"));
    // The lambda reads _renew at click time and does nothing if the callback is empty. A fresh
    // button is built on every call, because every state replaces the row's trailing widget.
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (_renew) _renew();
    });
    return button;
}

}  // namespace veltvpn
