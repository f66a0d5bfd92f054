// The shared view kit in its states.

#include "gallery.h"
#include "theme/palette.h"
#include "views/action_button.h"
#include "views/card.h"
#include "views/connect_button.h"
#include "views/divider.h"
#include "views/icon_view.h"
#include "views/list_row.h"
#include "views/page_dots.h"
#include "views/progress_ring.h"
#include "views/themed_label.h"
#include "views/title_bar.h"
#include "views/toggle_switch.h"
#include "views/velt_logo.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace veltvpn::gallery {

namespace {

using T = ThemedLabel::Tone;

// Stacks the views top to bottom with no margins, and the box owns them through its layout. The
// settings list passes spacing 0 because its dividers do the separating.
QWidget* column(std::initializer_list<QWidget*> views, int spacing = 12) {
    auto* box = new QWidget();
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* view : views) layout->addWidget(view);
    return box;
}

// Lays out one cell per entry in allIcons, four to a row. Index i goes to row i / 4 and column i %
// 4, so index 9 lands in row 2, column 1. Each cell centres the icon above its name in a muted 10
// px label. Rows are 12 px apart for sizes above 32 and 10 px apart otherwise, so only size64 gets
// the wider gap.
QWidget* iconGrid(int size) {
    auto* grid = new QWidget();
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(size > 32 ? 12 : 10);
    const int columns = 4;
    for (int i = 0; i < int(allIcons.size()); ++i) {
        auto* cell = new QWidget();
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        stack->addWidget(new IconView(allIcons[i], size), 0, Qt::AlignHCenter);
        auto* name = new ThemedLabel(Icons::name(allIcons[i]), T::muted, 10);
        name->setAlignment(Qt::AlignHCenter);
        stack->addWidget(name);
        layout->addWidget(cell, i / columns, i % columns);
    }
    return grid;
}

// Not a fill entry, so each grid is centred with the render margin inside a 420 by 720 host.
const bool icons = add({"icons",
                        {420, 720},
                        {
                            {"size18", [](const QString&) { return iconGrid(18); }},
                            {"size24", [](const QString&) { return iconGrid(24); }},
                            {"size64", [](const QString&) { return iconGrid(64); }},
                        }});

// The stage is set while the button is built, before the host is shown. halfway_to_connected below
// sets its stage only after showing.
State stage(const char* name, ConnectButton::Stage stage) {
    return {name, [stage](const QString&) {
                auto* button = new ConnectButton();
                button->setStage(stage);
                return static_cast<QWidget*>(button);
            }};
}

// A 360 by 360 host holds five settled stages and one caught mid-transition.
const bool connectButton = add({"connect_button",
                                {360, 360},
                                {
                                    stage("disconnected", ConnectButton::Stage::disconnected),
                                    stage("connecting", ConnectButton::Stage::connecting),
                                    stage("connected", ConnectButton::Stage::connected),
                                    stage("reconnecting", ConnectButton::Stage::reconnecting),
                                    stage("error", ConnectButton::Stage::error),
                                    {"halfway_to_connected", [](const QString&) { return new ConnectButton(); },
                                     [](QWidget* view) {
                                         // Half of the slide from blue to teal, held still.
                                         auto* button = static_cast<ConnectButton*>(view);
                                         // Switches to connected after the show, then pauses the
                                         // named colour animation and seeks it to half of
                                         // colourMs. Integer division means an odd duration rounds
                                         // down. This holds the button midway for the event pass
                                         // and grab that follow. It relies on the button owning a
                                         // QVariantAnimation named colourAnimation.
                                         button->setStage(ConnectButton::Stage::connected);
                                         auto* fade = button->findChild<QVariantAnimation*>("colourAnimation");
                                         fade->pause();
                                         fade->setCurrentTime(ConnectButton::colourMs / 2);
                                     }},
                                }});

// When no icon is given, nullopt is passed on to setLeadingIcon.
ActionButton* button(ActionButton::Kind kind, const QString& label, std::optional<Icon> icon = std::nullopt) {
    auto* b = new ActionButton(kind, label);
    b->setLeadingIcon(icon);
    return b;
}

// Labels go through text, so each language gets its own wording in a 360 by 110 host.
const bool actionButtons = add(
    {"action_button",
     {360, 110},
     {
         {"primary",
          [](const QString& l) { return button(ActionButton::Kind::primary, text(l, "Sign in", "Войти", "登录")); }},
         {"primary_icon",
          [](const QString& l) {
              return button(ActionButton::Kind::primary,
                            text(l, "Connect free (1 hour)", "Подключиться бесплатно (1 час)", "免费连接（1 小时）"),
                            Icon::lockOpen);
          }},
         {"primary_busy",
          [](const QString&) {
              // Uses an empty label and gives setBusy explicit numbers. primary_busy_label below
              // uses setBusy's defaults instead. Both are also disabled.
              auto* b = button(ActionButton::Kind::primary, {});
              b->setBusy(true, 22, 2.5);
              b->setEnabled(false);
              return b;
          }},
         {"primary_busy_label",
          [](const QString& l) {
              auto* b = button(ActionButton::Kind::primary, text(l, "Connecting…", "Подключение…", "连接中…"));
              b->setBusy(true);
              b->setEnabled(false);
              return b;
          }},
         {"primary_disabled",
          [](const QString& l) {
              auto* b = button(ActionButton::Kind::primary, text(l, "Sign in", "Войти", "登录"));
              b->setEnabled(false);
              return b;
          }},
         {"secondary_icon",
          [](const QString& l) {
              return button(ActionButton::Kind::secondary,
                            text(l, "Open @VeltVPN_bot", "Открыть @VeltVPN_bot", "打开 @VeltVPN_bot"), Icon::openInNew);
          }},
         {"text",
          [](const QString& l) { return button(ActionButton::Kind::text, text(l, "Renew", "Продлить", "续费")); }},
     }});

// The content goes into the card's body; when no tint is given, nullopt is passed through.
QWidget* cardWith(QWidget* content, std::optional<QColor> tint = std::nullopt) {
    auto* card = new Card();
    card->setTint(tint);
    card->body()->addWidget(content);
    return card;
}

// Builds a non-interactive row with a coloured leading icon, the form the subscription banners
// below share.
ListRow* bannerRow(const QString& title, const QString& subtitle, Icon icon, QColor colour) {
    auto* row = new ListRow(title, subtitle);
    row->setInteractive(false);
    row->setLeadingIcon(icon, colour);
    return row;
}

const bool cards =
    add({"card",
         {360, 230},
         {
             {"location_tile",
              [](const QString& l) {
                  // A row with a globe icon and a chevron, wrapped in a card.
                  auto* row = new ListRow(text(l, "Location", "Локация", "位置"),
                                          text(l, "Auto (best node)", "Авто (лучшая нода)", "自动（最佳节点）"));
                  row->setLeadingIcon(Icon::globe);
                  row->showChevron();
                  return cardWith(row);
              }},
             {"subscription_active",
              [](const QString& l) {
                  auto* row = bannerRow(
                      text(l, "Subscription active", "Подписка активна", "订阅有效"),
                      text(l, "Valid until Mar 7, 2026 · 30 days left", "Действует до 7 мар. 2026 г. · осталось 30 дн.",
                           "有效期至 2026年3月7日 · 剩余 30 天"),
                      Icon::verifiedUser, palette::accentTeal);
                  // A text button is the row's trailing action. The expired banner uses a primary
                  // button instead.
                  row->setTrailing(button(ActionButton::Kind::text, text(l, "Renew", "Продлить", "续费")));
                  return cardWith(row);
              }},
             {"subscription_expired",
              [](const QString& l) {
                  auto* row = bannerRow(text(l, "Subscription expired", "Подписка истекла", "订阅已过期"),
                                        text(l, "Renew access in the bot", "Продлите доступ в боте", "在机器人中续费"),
                                        Icon::lockClock, palette::dangerRed);
                  row->setTrailing(button(ActionButton::Kind::primary, text(l, "Renew", "Продлить", "续费")));
                  return cardWith(row);
              }},
             {"subscription_loading",
              [](const QString& l) {
                  auto* row = new ListRow(text(l, "Checking subscription…", "Проверяем подписку…", "正在检查订阅…"));
                  row->setInteractive(false);
                  // A progress ring sits where the other rows have an icon, for the loading
                  // sample.
                  row->setLeading(new ProgressRing(24, 2, palette::brandBlue));
                  return cardWith(row);
              }},
             {"subscription_error",
              [](const QString& l) {
                  // Only the title is translated; the subtitle is the same fixed string in every
                  // language.
                  return cardWith(
                      bannerRow(text(l, "Could not load subscription", "Не удалось получить подписку", "无法加载订阅"),
                                "Не авторизован", Icon::error, palette::dangerRed));
              }},
             {"free_hour_tinted",
              [](const QString& l) {
                  auto* heading =
                      new ThemedLabel(text(l, "Telegram not opening?", "Telegram не открывается?", "Telegram 打不开？"),
                                      T::text, 15, QFont::Bold);
                  auto* body = new ThemedLabel(text(l, "Connect free for 1 hour — open the bot and buy a subscription.",
                                                    "Подключись бесплатно на 1 час — открой бота и купи подписку.",
                                                    "免费连接 1 小时 — 打开机器人并购买订阅。"),
                                               T::muted, 14);
                  body->setWordWrap(true);
                  // Stacks the heading, the wrapping body and the button 10 px apart with 16 px
                  // inner margins. They sit in a card tinted brand blue at 10 % opacity.
                  auto* inner = column(
                      {heading, body,
                       button(ActionButton::Kind::primary,
                              text(l, "Connect free (1 hour)", "Подключиться бесплатно (1 час)", "免费连接（1 小时）"),
                              Icon::lockOpen)},
                      10);
                  inner->layout()->setContentsMargins(16, 16, 16, 16);
                  QColor tint = palette::brandBlue;
                  tint.setAlphaF(0.10);
                  return cardWith(inner, tint);
              }},
         }});

TitleBar* titleBar(const QString& title, bool back) {
    auto* bar = new TitleBar(title);
    bar->setBackVisible(back);
    return bar;
}

const bool titleBars =
    add({"title_bar",
         {360, 104},
         {
             {"home",
              [](const QString& l) {
                  // The title is fixed in every language and there is no back button. The gear is
                  // the bar's only action.
                  auto* bar = titleBar("VeltVPN", false);
                  bar->addAction(Icon::gear, text(l, "Settings", "Настройки", "设置"));
                  return bar;
              }},
             {"locations",
              [](const QString& l) {
                  auto* bar = titleBar(text(l, "Location", "Локация", "位置"), true);
                  // The action's text is the same fixed string in every language and does not go
                  // through text.
                  bar->addAction(Icon::refresh, "Обновить пинг");
                  return bar;
              }},
             {"settings", [](const QString& l) { return titleBar(text(l, "Settings", "Настройки", "设置"), true); }},
             {"long_title",
              [](const QString& l) {
                  // A title longer than the 360 px bar in each language, to show how the bar
                  // treats text that does not fit.
                  auto* bar = titleBar(
                      text(l, "A title far too long for the bar to hold",
                           "Заголовок, который слишком длинный для панели", "一个对于标题栏来说实在太长太长的标题文字"),
                      true);
                  bar->addAction(Icon::refresh, "Обновить пинг");
                  return bar;
              }},
         }});

ListRow* row(const QString& title, const QString& subtitle, Icon icon) {
    auto* r = new ListRow(title, subtitle);
    r->setLeadingIcon(icon);
    return r;
}

ListRow* switchRow(const QString& title, const QString& subtitle, Icon icon, bool on) {
    // addSwitch returns the row's switch, which is then set to the requested state.
    auto* r = row(title, subtitle, icon);
    r->addSwitch()->setChecked(on);
    return r;
}

// Rows sit in a column with no spacing, split into groups by dividers. The version text is fixed,
// and the log-out row has both its icon and its title in red.
QWidget* settingsList(const QString& l) {
    auto* logout = new ListRow(text(l, "Log out of account", "Выйти из аккаунта", "退出账号"));
    logout->setLeadingIcon(Icon::logout, palette::dangerRed);
    logout->setTitleColour(palette::dangerRed);
    return column({row(text(l, "Language", "Язык", "语言"), text(l, "System", "Системный", "跟随系统"), Icon::language),
                   new Divider(),
                   switchRow(text(l, "Auto-connect on launch", "Авто-подключение при запуске", "启动时自动连接"),
                             text(l, "Connect automatically when the app opens",
                                  "Подключаться автоматически при открытии приложения", "打开应用时自动连接"),
                             Icon::bolt, true),
                   new Divider(),
                   switchRow(text(l, "Lock server", "Замок сервера", "锁定服务器"),
                             text(l, "Don't switch servers automatically — reconnect to the same one",
                                  "Не менять сервер автоматически — переподключаться к тому же",
                                  "不自动切换服务器 — 重连到同一个"),
                             Icon::lock, false),
                   new Divider(),
                   row(text(l, "Refresh profile", "Обновить профиль", "刷新配置"),
                       text(l, "Fetch the latest servers and subscription", "Загрузить свежие серверы и подписку",
                            "获取最新服务器和订阅"),
                       Icon::refresh),
                   row(text(l, "Version", "Версия", "版本"), "0.1.0 (1)", Icon::info),
                   row(text(l, "Check for updates", "Проверить обновления", "检查更新"),
                       text(l, "Download the latest version of the app", "Скачать последнюю версию приложения",
                            "下载最新版本的应用"),
                       Icon::download),
                   new Divider(), logout},
                  0);
}

QWidget* locationRows(const QString& l) {
    auto* automatic =
        new ListRow(text(l, "Auto", "Авто", "自动"), text(l, "Fastest node", "Самая быстрая нода", "最快节点"));
    // The automatic row leads with a symbol and ends with a teal check. It sits in a card tinted
    // brand blue at 12 % opacity, which sets it apart from the untinted rows.
    automatic->setLeadingText(QStringLiteral("⚡"));
    auto* check = new IconView(Icon::checkCircle, 24);
    check->setColour(palette::accentTeal);
    automatic->setTrailing(check);
    QColor selected = palette::brandBlue;
    selected.setAlphaF(0.12);
    // The location names and the latency are fixed in every language, and the latency label has
    // its own colour. Finland shows a small progress ring where a latency would go.
    auto* germany = new ListRow(QStringLiteral("Germany (Frankfurt)"), QStringLiteral("Frankfurt"));
    germany->setLeadingText(QStringLiteral("🇩🇪"));
    auto* latency = new ThemedLabel(QStringLiteral("87 ms"), T::text, 13, QFont::DemiBold);
    latency->setColour(QColor(0x35, 0xC7, 0x59));
    germany->setTrailing(latency);
    auto* finland = new ListRow(QStringLiteral("Finland"));
    finland->setLeadingText(QStringLiteral("🇫🇮"));
    finland->setTrailing(new ProgressRing(16, 2, palette::brandBlue));
    auto* autoCard = cardWith(automatic, selected);
    return column({autoCard, cardWith(germany), cardWith(finland)}, 8);
}

// Both builders already take the language, so they are passed as they are.
const bool listRows = add({"list_rows",
                           {360, 640},
                           {
                               {"settings", settingsList},
                               {"locations", locationRows},
                           }});

// Three looks: off, on, and on while disabled, in a 140 by 80 host.
const bool toggles = add({"toggle_switch",
                          {140, 80},
                          {
                              {"off", [](const QString&) { return new ToggleSwitch(); }},
                              {"on",
                               [](const QString&) {
                                   auto* toggle = new ToggleSwitch();
                                   toggle->setChecked(true);
                                   return toggle;
                               }},
                              {"on_disabled",
                               [](const QString&) {
                                   auto* toggle = new ToggleSwitch();
                                   toggle->setChecked(true);
                                   toggle->setEnabled(false);
                                   return toggle;
                               }},
                          }});

// Three dots with page as the zero-based current index, so page1 to page3 map to 0, 1 and 2.
State dots(const char* name, int page) {
    return {name, [page](const QString&) {
                auto* view = new PageDots(3);
                view->setCurrent(page);
                return static_cast<QWidget*>(view);
            }};
}

const bool pageDots = add({"page_dots", {160, 60}, {dots("page1", 0), dots("page2", 1), dots("page3", 2)}});

// With asset false an empty path is passed instead of the default asset, which is the case
// fallback96 shows.
State logo(const char* name, int size, bool asset) {
    return {name, [size, asset](const QString&) {
                return static_cast<QWidget*>(new VeltLogo(size, nullptr, asset ? VeltLogo::defaultAsset : QString()));
            }};
}

// Three sizes use the default asset and one at 96 uses none, each in a 180 by 180 host.
const bool logos = add(
    {"velt_logo",
     {180, 180},
     {logo("size72", 72, true), logo("size84", 84, true), logo("size96", 96, true), logo("fallback96", 96, false)}});

}  // namespace

}  // namespace veltvpn::gallery
