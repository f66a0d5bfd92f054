#include "views/announcement_watcher.h"

#include "base/detached_task.h"
#include "models/server_location.h"
#include "state/app_providers.h"
#include "views/modal_dialog.h"
#include "views/themed_label.h"
#include "views/pass_through.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace veltvpn {

namespace {

constexpr int longBodyHeight = 320;

// Scrolls a long text; a short one takes only the height it needs at the width the dialog gives it.
class TextScroll final : public QScrollArea {
protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        if (!widget()) return;
        const int wanted = std::min(widget()->heightForWidth(viewport()->width()), longBodyHeight);
        if (wanted > 0 && wanted != height()) setFixedHeight(wanted);
    }
};

QString textOf(const Json& announcement, const char* member) {
    if (!announcement.is_object() || !announcement.contains(member) || announcement[member].is_null()) return {};
    return jsonValueText(announcement[member]);
}

}  // namespace

AnnouncementWatcher::AnnouncementWatcher(AppGraph& graph, QWidget* child, QWidget* parent)
    : QWidget(parent),
      _graph(graph),
      _applicationState(QGuiApplication::applicationState()),
      _wasActive(_applicationState == Qt::ApplicationActive) {
    setObjectName(QStringLiteral("announcementWatcher"));
    wrapChild(this, child);
    // The connection ends with the watcher: no listening once the home screen is gone.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &AnnouncementWatcher::_onApplicationState);
}

void AnnouncementWatcher::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (std::exchange(_firstFrameSeen, true)) return;
    // After the first frame has been drawn.
    QTimer::singleShot(0, this, [this] { startDetached(_check(), "announcement check"); });
}

void AnnouncementWatcher::_onApplicationState(Qt::ApplicationState state) {
    // Only a return counts: the first activation after start is not one.
    const bool active = state == Qt::ApplicationActive;
    const bool resumed = active && _applicationState != Qt::ApplicationActive && _wasActive;
    _applicationState = state;
    _wasActive = _wasActive || active;
    if (resumed) startDetached(_check(), "announcement check");
}

QCoro::Task<> AnnouncementWatcher::_check() {
    // One check at a time, its dialog included.
    if (_checking) co_return;
    _checking = true;
    const RunToken run = _lifetime.token();
    bool dialogOpen = false;
    try {
        dialogOpen = co_await _fetchAndShow(run);
    } catch (...) {
        // Nothing about announcements reaches the user.
    }
    if (run.stale()) co_return;
    // An open dialog clears the flag when it closes.
    if (!dialogOpen) _checking = false;
}

QCoro::Task<bool> AnnouncementWatcher::_fetchAndShow(RunToken run) {
    AnnouncementService& service = _graph.read(announcementServiceProvider);
    // The unseen announcement, if any.
    const std::optional<Json> announcement = co_await service.fetchUnseen();
    if (run.stale() || !announcement) co_return false;
    // Seen from here on, before it is shown.
    co_await service.markSeen(AnnouncementService::idOf(*announcement));
    if (run.stale()) co_return false;
    // The title, or the product name.
    const QString title = textOf(*announcement, "title").trimmed();
    _show(title.isEmpty() ? QStringLiteral("VeltVPN") : title, textOf(*announcement, "body"));
    co_return true;
}

void AnnouncementWatcher::_show(const QString& title, const QString& body) {
    ModalDialog* dialog = ModalDialog::open(window(), title);
    dialog->setObjectName(QStringLiteral("announcementDialog"));
    auto* text = ModalDialog::bodyText(body, QStringLiteral("announcementBody"));
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The backend's text as written: markup in it neither styles the window nor links out of it.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long text scrolls inside the dialog.
    auto* scroll = new TextScroll();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(text);
    scroll->setMaximumHeight(longBodyHeight);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    dialog->body()->addWidget(scroll);
    dialog->addButton(QStringLiteral("OK"), {}, QStringLiteral("announcementOk"));
    connect(dialog, &QObject::destroyed, this, [this] { _checking = false; });
}

}  // namespace veltvpn
