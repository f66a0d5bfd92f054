/*
 * A card that offers a tunnel without signing in and, once that tunnel is connected, a link to the
 * bot. The constructor builds the card, subscribes to the VPN controller's status changes and
 * paints the present state at once. _show maps each connection stage to the button's icon, label,
 * busy ring and enabled state, and shows an error line after a stop. A press either opens the bot,
 * when connected, or starts a detached onboard connect whose progress comes back only through the
 * same subscription.
 */
#include "screens/login/free_hour_card.h"

#include "base/detached_task.h"
#include "l10n/app_localizations.h"
#include "l10n/service_texts.h"
#include "platform/platform_registry.h"
#include "platform/url_opener.h"
#include "screens/login/bot_link.h"
#include "state/app_providers.h"
#include "theme/palette.h"
#include "views/action_button.h"
#include "views/card.h"
#include "views/themed_label.h"

#include <QEvent>
#include <QVBoxLayout>

namespace veltvpn {

FreeHourCard::FreeHourCard(AppGraph& graph, QWidget* parent)
    : QWidget(parent),
      _graph(graph),
      _heading(new ThemedLabel(QString(), ThemedLabel::Tone::text, 15, QFont::Bold)),
      _explanation(new ThemedLabel(QString(), ThemedLabel::Tone::text, 14)),
      _button(new ActionButton(ActionButton::Kind::primary, QString())),
      _error(new ThemedLabel(QString(), ThemedLabel::Tone::text, 12)) {
    setObjectName(QStringLiteral("freeHourCard"));
    _button->setObjectName(QStringLiteral("freeHourButton"));
    _error->setObjectName(QStringLiteral("freeHourError"));
    _error->setColour(palette::dangerRed);
    for (ThemedLabel* label : {_heading, _explanation, _error}) label->setWordWrap(true);

    // The card is tinted with brand blue at 10% opacity.
    auto* card = new Card(this);
    QColor tint = palette::brandBlue;
    tint.setAlphaF(0.10);
    card->setTint(tint);
    card->padContent();
    card->body()->setSpacing(10);
    card->body()->addWidget(_heading);
    card->body()->addWidget(_explanation);
    card->body()->addSpacing(4);
    card->body()->addWidget(_button);
    card->body()->addWidget(_error);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);

    connect(_button, &QAbstractButton::clicked, this, &FreeHourCard::_press);
    VpnController& controller = graph.read(vpnControllerProvider);
    // The subscription is held in _statusSub, so it ends with the card; the direct _show call
    // paints the state as it is now, before any change is published.
    _statusSub = controller.listen([this](const VpnStatus&, const VpnStatus& next) { _show(next); });
    _show(controller.state());
}

void FreeHourCard::changeEvent(QEvent* event) {
    // The stage-dependent labels are localized too, so the whole card is repainted from the
    // controller's current status.
    if (event->type() == QEvent::LanguageChange) _show(_graph.read(vpnControllerProvider).state());
    QWidget::changeEvent(event);
}

void FreeHourCard::_show(const VpnStatus& status) {
    const AppLocalizations& l = AppLocalizations::of(this);
    _heading->setText(l.freeHourHeading());
    _explanation->setText(l.freeHourExplanation());
    switch (status.stage()) {
    case VpnStage::connected:
        _button->setBusy(false);
        _button->setLeadingIcon(Icon::openInNew);
        _button->setLabel(l.freeHourOpenBot());
        _button->setEnabled(true);
        break;
    case VpnStage::connecting:
    case VpnStage::reconnecting:
        // While connecting or reconnecting, the button is busy and disabled, so a second press
        // cannot start another connect.
        _button->setLeadingIcon(std::nullopt);
        _button->setBusy(true, 18, 2.0);
        _button->setLabel(l.freeHourConnecting());
        _button->setEnabled(false);
        break;
    case VpnStage::disconnected:
    case VpnStage::error:
        _button->setBusy(false);
        _button->setLeadingIcon(Icon::lockOpen);
        _button->setLabel(l.freeHourConnect());
        _button->setEnabled(true);
        break;
    }
    // A failure, or the reason of a stop the user did not make (the free hour's end); a new connect clears it.
    const bool stopped = status.stage() == VpnStage::error || status.stage() == VpnStage::disconnected;
    // A stop with no error, or with an empty message, hides the line.
    const bool failed = stopped && status.error() && !status.error()->isEmpty();
    _error->setText(failed ? displayText(*status.error(), l) : QString());
    _error->setVisible(failed);
}

void FreeHourCard::_press() {
    VpnController& controller = _graph.read(vpnControllerProvider);
    if (controller.state().stage() == VpnStage::connected) {
        // Without start=app, the bot is opened without asking it for a code.
        openIfPossible(_graph.platform().find<UrlOpener>().get(), botLink(false));
        return;
    }
    // The texts of the language in force at the press.
    const AppLocalizations& l = AppLocalizations::of(this);
    // startDetached runs the connect without awaiting it; the card learns of its progress only
    // through the status subscription, which then disables the button.
    startDetached(controller.connectOnboard(l.freeHourExpired(), l.freeHourFailed(), l.freeHourNoPermission()),
                  "free hour");
}

}  // namespace veltvpn
