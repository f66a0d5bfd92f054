/*
 * The sign-in screen: a column of logo, title, free-hour card, instructions card with a bot
 * button, code field, error line and sign-in button, inside a scroll area that only scrolls
 * vertically. Every sign-in attempt goes through _submit, started detached from the button, the
 * Return key or a code found on the clipboard. The auth notifier's state drives the error text and
 * the sign-in button through _showAuth. The clipboard is checked once after the first show and
 * again whenever the platform reports the app resumed. The screen leaves for home after a
 * successful _submit, or through a queued call whenever auth reports signed in while it is shown.
 */
#include "screens/login/login_screen.h"

#include "base/detached_task.h"
#include "l10n/app_localizations.h"
#include "l10n/service_texts.h"
#include "platform/app_lifecycle.h"
#include "platform/clipboard.h"
#include "platform/platform_registry.h"
#include "platform/url_opener.h"
#include "screens/login/bot_link.h"
#include "screens/login/code_field.h"
#include "screens/login/free_hour_card.h"
#include "screens/screen_factory.h"
#include "state/app_providers.h"
#include "theme/palette.h"
#include "views/action_button.h"
#include "views/card.h"
#include "views/themed_label.h"
#include "views/velt_logo.h"

#include <QEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace veltvpn {

LoginScreen::LoginScreen(AppGraph& graph, QWidget* parent)
    : QWidget(parent),
      _graph(graph),
      _codeRe(QStringLiteral("^[0-9a-fA-F]{6}$")),
      _title(new ThemedLabel(QString(), ThemedLabel::Tone::text, 24, QFont::Bold)),
      _freeHour(new FreeHourCard(graph)),
      _code(new CodeField()),
      _error(new ThemedLabel(QString(), ThemedLabel::Tone::text, 13)),
      _signIn(new ActionButton(ActionButton::Kind::primary, QString())) {
    setObjectName(QStringLiteral("loginScreen"));
    _title->setObjectName(QStringLiteral("loginTitle"));
    _title->setAlignment(Qt::AlignHCenter);
    _title->setWordWrap(true);
    _code->setObjectName(QStringLiteral("codeField"));
    _code->setMaxLength(maxCodeLength);
    QFont codeFont = _code->font();
    codeFont.setPixelSize(20);
    codeFont.setWeight(QFont::DemiBold);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    _code->setFont(codeFont);
    // No autocorrection or prediction on a code.
    _code->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    _error->setObjectName(QStringLiteral("signInError"));
    _error->setColour(palette::dangerRed);
    _error->setAlignment(Qt::AlignHCenter);
    _error->setWordWrap(true);
    _signIn->setObjectName(QStringLiteral("signInButton"));

    auto* column = new QWidget();
    column->setObjectName(QStringLiteral("loginColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(new VeltLogo(84), 0, Qt::AlignHCenter);
    layout->addWidget(_title);
    layout->addWidget(_freeHour);
    // _codeCard also creates _howTo, _steps and _openBotButton, which _retranslate dereferences,
    // so it must run before the _retranslate call at the end.
    layout->addWidget(_codeCard());
    layout->addWidget(_code);
    layout->addWidget(_error);
    layout->addWidget(_signIn);
    layout->addStretch();

    // Both the viewport and the column leave their backgrounds unpainted, so the screen's own
    // background shows through.
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(column);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // The button and the Return key run the same detached _submit.
    connect(_signIn, &QAbstractButton::clicked, this, [this] { startDetached(_submit(), "sign-in"); });
    connect(_code, &QLineEdit::returnPressed, this, [this] { startDetached(_submit(), "sign-in"); });

    AuthNotifier& auth = graph.read(authProvider);
    // Each published auth state repaints through _showAuth; the registration ends the subscription
    // with the screen.
    _authSub = auth.listen([this](const AuthState&, const AuthState& next) { _showAuth(next); });
    // Without a lifecycle service, the clipboard is only checked after the first show.
    if (auto lifecycle = graph.platform().find<AppLifecycle>())
        _resumedSub = lifecycle->onResumed([this] { _tryClipboard(); });
    // Sets the texts and paints the current auth state once, before any change is published.
    _retranslate();
}

LoginScreen::~LoginScreen() = default;

QWidget* LoginScreen::_codeCard() {
    auto* card = new Card();
    card->setObjectName(QStringLiteral("codeCard"));
    _howTo = new ThemedLabel(QString(), ThemedLabel::Tone::text, 15, QFont::DemiBold);
    _steps = new ThemedLabel(QString(), ThemedLabel::Tone::text, 14);
    _steps->setObjectName(QStringLiteral("codeSteps"));
    _steps->setWordWrap(true);
    _openBotButton = new ActionButton(ActionButton::Kind::secondary, QString());
    _openBotButton->setObjectName(QStringLiteral("openBotButton"));
    _openBotButton->setLeadingIcon(Icon::openInNew);
    card->padContent();
    card->body()->setSpacing(10);
    card->body()->addWidget(_howTo);
    card->body()->addWidget(_steps);
    card->body()->addWidget(_openBotButton);
    connect(_openBotButton, &QAbstractButton::clicked, this, &LoginScreen::_openBot);
    return card;
}

void LoginScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) _retranslate();
    QWidget::changeEvent(event);
}

void LoginScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Once, after the first frame: the code can be typed at once, or is taken from the clipboard.
    if (std::exchange(_firstFrameSeen, true)) return;
    _code->setFocus();
    // A zero timer defers the clipboard read until control is back in the event loop, after this
    // show event.
    QTimer::singleShot(0, this, &LoginScreen::_tryClipboard);
}

void LoginScreen::_retranslate() {
    const AppLocalizations& l = AppLocalizations::of(this);
    _title->setText(l.loginTitle());
    _howTo->setText(l.codeHowTo());
    _steps->setText(l.codeSteps());
    _openBotButton->setLabel(l.codeOpenBot());
    _code->setPlaceholderText(l.codePlaceholder());
    _code->setAccessibleName(l.codePlaceholder());
    // Error texts and the sign-in label are localized too, so the current auth state is repainted
    // in the new language.
    _showAuth(_graph.read(authProvider).state());
}

void LoginScreen::_showAuth(const AuthState& state) {
    // Signed in by any way (a link from the bot, too): the user goes on to home. Later, not inside the
    // notification that told it.
    if (state.phase == AuthPhase::loggedIn) {
        // The condition is checked again when the call runs, so a sign-out in between, or a screen
        // no longer shown, makes it do nothing.
        QMetaObject::invokeMethod(this, [this] {
            if (_graph.read(authProvider).state().phase == AuthPhase::loggedIn && isShown(this))
                replaceWith(this, ScreenKind::home);
        }, Qt::QueuedConnection);
    }
    _error->setText(state.error ? displayText(*state.error, AppLocalizations::of(this)) : QString());
    _error->setVisible(state.error.has_value());
    // Disabled while loading, so the button cannot start a second sign-in during one that runs.
    _signIn->setEnabled(!state.loading);
    _signIn->setBusy(state.loading, 22, 2.5);
    // The ring stands alone while a sign-in runs.
    _signIn->setLabel(state.loading ? QString() : AppLocalizations::of(this).signIn());
}

QCoro::Task<> LoginScreen::_submit() {
    // The token is taken before the await; if it is stale when login returns, the coroutine ends
    // without touching the screen.
    const RunToken run = _lifetime.token();
    _code->clearFocus();
    const bool signedIn = co_await _graph.read(authProvider).login(_code->text());
    if (run.stale()) co_return;
    // Both this line and the queued call in _showAuth may try to leave for home; each checks
    // isShown first.
    if (signedIn && isShown(this)) replaceWith(this, ScreenKind::home);
}

void LoginScreen::_tryClipboard() {
    auto clipboard = _graph.platform().find<Clipboard>();
    // A missing clipboard service and a nullopt text both end the check here.
    const std::optional<QString> text = clipboard ? clipboard->text() : std::nullopt;
    if (!text) return;
    // Example: " a1B2c3\n" trims to "a1B2c3" and matches; "a1b2c" and "a1b2c3d" do not.
    const QString code = text->trimmed();
    if (!_codeRe.match(code).hasMatch()) return;
    // The same clipboard never triggers two attempts.
    if (code == _lastClipboardCode || code == _code->text()) return;
    // Nothing is recorded in this case, so the same code is tried again on a later resume.
    if (_graph.read(authProvider).state().loading) return;
    _code->setText(code);
    // Recorded before the submit, so a code that fails is not retried on the next resume, while a
    // different code still is.
    _lastClipboardCode = code;
    // The field is filled even when the screen is hidden, but only a shown screen submits.
    if (isShown(this)) startDetached(_submit(), "sign-in from the clipboard");
}

// With start=app, the bot opened from the instructions card is asked for a code.
void LoginScreen::_openBot() { openIfPossible(_graph.platform().find<UrlOpener>().get(), botLink(true)); }

}  // namespace veltvpn
