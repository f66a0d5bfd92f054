/*
 * Lays out a fixed-height title bar by hand: each resize, title change, back toggle or new action
 * recomputes positions in _arrange. The back button sits at the start, actions stack from the end
 * in the order they were added, and the title label is centred with equal insets and elided to
 * fit.
 */
#include "views/title_bar.h"

#include "l10n/app_localizations.h"
#include "views/icon_button.h"
#include "views/themed_label.h"

#include <QEvent>

namespace veltvpn {

namespace {
constexpr int edge = 8;
constexpr int actionGap = 4;
constexpr int titleGap = 8;
}  // namespace

TitleBar::TitleBar(const QString& title, QWidget* parent)
    : QWidget(parent),
      _back(new IconButton(Icon::back, {}, this)),
      _label(new ThemedLabel({}, ThemedLabel::Tone::titleBar, 18, QFont::DemiBold, this)) {
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _back->setObjectName(QStringLiteral("backButton"));
    _back->hide();
    _label->setObjectName(QStringLiteral("titleBarTitle"));
    _label->setAlignment(Qt::AlignCenter);
    connect(_back, &IconButton::clicked, this, &TitleBar::backClicked);
    // Sets the tooltip text first; setTitle then runs the first arrangement.
    _retranslate();
    setTitle(title);
}

void TitleBar::setTitle(const QString& title) {
    _title = title;
    _label->setAccessibleName(title);
    _arrange();
}

void TitleBar::setBackVisible(bool visible) {
    _back->setVisible(visible);
    _arrange();
}

IconButton* TitleBar::addAction(Icon icon, const QString& tooltip) {
    auto* button = new IconButton(icon, tooltip, this);
    _actions.append(button);
    button->show();
    _arrange();
    return button;
}

QSize TitleBar::sizeHint() const { return {360, height}; }

void TitleBar::resizeEvent(QResizeEvent* event) {
    _arrange();
    QWidget::resizeEvent(event);
}

void TitleBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) _retranslate();
    QWidget::changeEvent(event);
}

void TitleBar::_arrange() {
    // Buttons are centred vertically in the 56 px bar.
    const int top = (height - IconButton::side) / 2;
    _back->move(edge, top);
    int right = width() - edge;
    // Walking the actions from last to first puts the earliest one furthest from the end.
    for (auto it = _actions.crbegin(); it != _actions.crend(); ++it) {
        right -= IconButton::side;
        (*it)->move(right, top);
        right -= actionGap;
    }
    // The title keeps to the middle: the wider side decides the room on both.
    const int startSide = _back->isVisibleTo(this) ? edge + IconButton::side : 0;
    // right ends one actionGap left of the leftmost action, so adding the gap back gives the width
    // the actions take; with one action this is edge plus IconButton::side.
    const int endSide = _actions.isEmpty() ? 0 : width() - right - actionGap;
    // Taking the larger side for both insets keeps the title centred even when only one side has
    // buttons, and edge is the floor.
    const int inset = std::max({startSide, endSide, edge}) + titleGap;
    // A very narrow bar gives zero room rather than a negative width.
    const int room = std::max(0, width() - 2 * inset);
    _label->setGeometry(inset, 0, room, height);
    // Elision starts from the stored full title each time, so a wider bar shows more of it again.
    _label->setText(_label->fontMetrics().elidedText(_title, Qt::ElideRight, room));
}

void TitleBar::_retranslate() { _back->setTooltipText(AppLocalizations::of(this).back()); }

}  // namespace veltvpn
