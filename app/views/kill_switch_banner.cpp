/*
 * Keeps a one-row card in step with the leftover block's state. The card is hidden when nothing is
 * blocked. While a lift is running it shows a spinner, and otherwise a button that starts the
 * lift. _show rebuilds the row's title, subtitle, leading icon and trailing widget from the
 * current state. It runs at construction, on every state change from the subscription, and on a
 * language change.
 */
#include "views/kill_switch_banner.h"

#include "base/detached_task.h"
#include "l10n/app_localizations.h"
#include "state/leftover_block.h"
#include "theme/palette.h"
#include "views/action_button.h"
#include "views/card.h"
#include "views/icon_view.h"
#include "views/list_row.h"
#include "views/progress_ring.h"

#include <QEvent>
#include <QVBoxLayout>

namespace veltvpn {

KillSwitchBanner::KillSwitchBanner(LeftoverBlock& block, QWidget* parent)
    : QWidget(parent), _block(block), _row(new ListRow({})) {
    setObjectName(QStringLiteral("killSwitchBanner"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(this);
    card->body()->addWidget(_row);
    layout->addWidget(card);
    _row->setObjectName(QStringLiteral("killSwitchBlockedRow"));
    _row->setInteractive(false);
    // The callback ignores the old and new states passed in and rereads _block.state() inside
    // _show.
    _subscription = _block.listen([this](const LeftoverBlockState&, const LeftoverBlockState&) { _show(); });
    // The first call makes the banner match the current state before any change arrives.
    _show();
}

void KillSwitchBanner::changeEvent(QEvent* event) {
    // The row holds translated strings that were built once, so a language change must rebuild
    // them.
    if (event->type() == QEvent::LanguageChange) _show();
    QWidget::changeEvent(event);
}

void KillSwitchBanner::_show() {
    const LeftoverBlockState& state = _block.state();
    // Visibility is set before the early return, so a block that has just cleared hides the
    // banner.
    setVisible(state.blocked);
    if (!state.blocked) return;
    const AppLocalizations& texts = AppLocalizations::of(this);
    auto* icon = new IconView(Icon::lock, 24);
    icon->setColour(palette::dangerRed);
    _row->setLeading(icon);
    _row->setTitle(texts.killSwitchBlocked());
    // An error recorded on the state replaces the generic detail text.
    _row->setSubtitle(state.error.value_or(texts.killSwitchBlockedDetail()));
    if (state.lifting) {
        // While a lift is running, a progress ring takes the place of the button, so the lift
        // cannot be started twice.
        _row->setTrailing(new ProgressRing(24, 2, palette::brandBlue));
        return;
    }
    auto* button = new ActionButton(ActionButton::Kind::primary, texts.killSwitchLift());
    button->setObjectName(QStringLiteral("liftKillSwitchButton"));
    // Using this as the connection context ties the lambda to the banner's lifetime. The lift runs
    // detached, so the click handler returns at once, and its progress reaches the banner only
    // through state changes.
    connect(button, &QAbstractButton::clicked, this, [this] { startDetached(_block.lift(), "lifting the kill switch"); });
    _row->setTrailing(button);
}

}  // namespace veltvpn
