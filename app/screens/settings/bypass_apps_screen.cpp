/*
 * Lists installed applications, each with a tick, and keeps the ticked programs as the settings'
 * excludedApps. _fill makes one checkable item per distinct executable, then adds each stored
 * program that no entry lists; every item carries its program under programRole. Ticking an item
 * reads the stored set afresh, adds or removes that program and writes the whole set back. The
 * search field hides items whose name and program both miss the text, and the empty label shows
 * whenever nothing is visible.
 */
#include "screens/settings/bypass_apps_screen.h"

#include "base/detached_task.h"
#include "l10n/app_localizations.h"
#include "screens/screen_host.h"
#include "state/app_providers.h"
#include "theme/palette.h"
#include "views/themed_label.h"
#include "views/title_bar.h"
#include "views/view_theme.h"

#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

namespace veltvpn {

namespace {

constexpr int iconSize = 32;
// Where an item keeps the program it stands for.
constexpr int programRole = Qt::UserRole;

// A letter on a rounded square for an application without a usable icon.
QIcon letterIcon(const QString& name) {
    // Drawn at twice the list's icon size, 64 by 64 px, so it stays sharp when scaled down; the
    // square is inset 4 px per side with 14 px corners, and the upper-cased letter is 32 px; an
    // empty name draws no letter.
    QPixmap pixmap(iconSize * 2, iconSize * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(palette::brandBlue);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(pixmap.rect().adjusted(4, 4, -4, -4), 14, 14);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(iconSize);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, name.left(1).toUpper());
    return QIcon(pixmap);
}

QIcon appIcon(const InstalledApp& app) {
    QIcon icon;
    // An absolute path is loaded as a file and any other non-empty value is looked up as a theme
    // icon name; an empty value or a null icon falls back to the letter icon.
    if (QFileInfo(app.icon).isAbsolute()) icon = QIcon(app.icon);
    else if (!app.icon.isEmpty()) icon = QIcon::fromTheme(app.icon);
    return icon.isNull() ? letterIcon(app.name) : icon;
}

}  // namespace

BypassAppsScreen::BypassAppsScreen(AppGraph& graph, AppLister listApps, QWidget* parent)
    : QWidget(parent), _graph(graph) {
    setObjectName(QStringLiteral("bypassAppsScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _titleBar = new TitleBar(QString(), this);
    _titleBar->setBackVisible(true);
    connect(_titleBar, &TitleBar::backClicked, this, [this] {
        if (ScreenHost* host = ScreenHost::of(this)) host->back(this);
    });
    layout->addWidget(_titleBar);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(16, 8, 16, 16);
    body->setSpacing(12);
    layout->addLayout(body, 1);
    // Said plainly: these apps are not protected by the kill switch.
    _note = new ThemedLabel(QString(), ThemedLabel::Tone::muted, 13);
    _note->setObjectName(QStringLiteral("bypassAppsNote"));
    _note->setWordWrap(true);
    body->addWidget(_note);
    _search = new QLineEdit();
    _search->setObjectName(QStringLiteral("bypassAppsSearch"));
    _search->setClearButtonEnabled(true);
    connect(_search, &QLineEdit::textChanged, this, &BypassAppsScreen::_filter);
    body->addWidget(_search);
    _list = new QListWidget();
    _list->setObjectName(QStringLiteral("bypassAppsList"));
    _list->setIconSize(QSize(iconSize, iconSize));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setUniformItemSizes(true);
    body->addWidget(_list, 1);
    _empty = new ThemedLabel(QString(), ThemedLabel::Tone::muted, 14);
    _empty->setObjectName(QStringLiteral("bypassAppsEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    body->addWidget(_empty);

    _fill(listApps ? listApps() : installedApps());
    // Connected only after _fill, so the check states set while filling do not reach _toggled and
    // write the settings back.
    connect(_list, &QListWidget::itemChanged, this, &BypassAppsScreen::_toggled);
    _retranslate();
    _applyTheme();
}

void BypassAppsScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) _retranslate();
    // The stylesheet takes its text colour from themeOf(this), so it is rebuilt on style and
    // parent changes as well as once at construction.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange) _applyTheme();
    QWidget::changeEvent(event);
}

void BypassAppsScreen::_applyTheme() {
    // The list sits on the window colour with the theme's text, like the rows of the other screens.
    _list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; color: %1; }"
                                        "QListWidget::item { padding: 6px 0; }")
                             .arg(themeOf(this).scheme.onSurface.name()));
}

void BypassAppsScreen::_retranslate() {
    const AppLocalizations& texts = AppLocalizations::of(this);
    _titleBar->setTitle(texts.bypassAppsTitle());
    _note->setText(texts.bypassAppsNote());
    _search->setPlaceholderText(texts.bypassAppsSearch());
    _empty->setText(texts.bypassAppsNone());
}

void BypassAppsScreen::_fill(const std::vector<InstalledApp>& apps) {
    const QSet<QString> excluded = _graph.read(settingsProvider).state().excludedApps;
    QSet<QString> listed;
    auto add = [this, &excluded, &listed](const QString& name, const QString& program, const QIcon& icon) {
        auto* item = new QListWidgetItem(icon, name, _list);
        item->setData(programRole, program);
        item->setToolTip(program);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Items for programs already stored start ticked.
        item->setCheckState(excluded.contains(program) ? Qt::Checked : Qt::Unchecked);
        listed.insert(program);
    };
    for (const InstalledApp& app : apps) {
        // Keyed by executable: a later entry with the same executable is skipped, so the first
        // entry's name and icon win.
        if (!listed.contains(app.executable)) add(app.name, app.executable, appIcon(app));
    }
    // Programs chosen earlier that no entry lists any more stay visible, so they can be unticked.
    QStringList others(excluded.cbegin(), excluded.cend());
    // Sorted, so these leftover programs, placed after all installed ones, come in a fixed order;
    // each shows its file name and a letter icon.
    others.sort();
    for (const QString& program : others) {
        if (!listed.contains(program)) add(QFileInfo(program).fileName(), program, letterIcon(QFileInfo(program).fileName()));
    }
    // Shown only when neither the lister nor the stored set produced an item.
    _empty->setVisible(_list->count() == 0);
}

void BypassAppsScreen::_filter(const QString& text) {
    // Trimmed, so a field of spaces shows every item; otherwise a case-insensitive substring of
    // the name or the program keeps an item, e.g. "fox" keeps one named "Firefox".
    const QString wanted = text.trimmed();
    int shown = 0;
    for (int i = 0; i < _list->count(); ++i) {
        QListWidgetItem* item = _list->item(i);
        const bool match = wanted.isEmpty() || item->text().contains(wanted, Qt::CaseInsensitive) ||
                           item->data(programRole).toString().contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!match);
        shown += match ? 1 : 0;
    }
    // Counted in the loop because count() still includes hidden items.
    _empty->setVisible(shown == 0);
}

void BypassAppsScreen::_toggled(QListWidgetItem* item) {
    // Started from the stored set rather than from the list, so only this item's program changes
    // and every other stored program stays as it was.
    QSet<QString> excluded = _graph.read(settingsProvider).state().excludedApps;
    const QString program = item->data(programRole).toString();
    if (item->checkState() == Qt::Checked) excluded.insert(program);
    else excluded.remove(program);
    // Not awaited: the write runs as a detached task.
    startDetached(_graph.read(settingsProvider).setExcludedApps(excluded), "excluded applications");
}

}  // namespace veltvpn
