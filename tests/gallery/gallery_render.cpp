/*
 * Renders each state of a registered entry inside a themed host, grabs it as an image, and saves
 * both the single images and a contact sheet of all the states side by side. renderEntry drives
 * the loop: it calls renderState once per state, saves each result under the entry's folder, and
 * keeps it as a Shot for contactSheet. File names end in the language, the theme and the
 * application's device pixel ratio, which is fixed for the whole process.
 */
#include "gallery_render.h"

#include "render_png.h"
#include "themed_host.h"

#include "main/veltvpn_app.h"
#include "state/app_providers.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QVBoxLayout>

namespace veltvpn::gallery {

namespace {

constexpr int margin = 24;
constexpr int sheetGap = 16;
constexpr int captionHeight = 22;
constexpr int sheetWidth = 1400;

struct Shot {
    QString state;
    QImage image;
};

QImage renderState(const Entry& entry, const State& state, const QString& language, bool dark) {
    auto host = test::makeThemedHost(dark, language);
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(entry.fill ? QMargins() : QMargins(margin, margin, margin, margin));
    QWidget* view = state.build(language);
    // A view that brings its own application root takes its theme from its graph, as the real one does.
    QList<VeltVpnApp*> roots = view->findChildren<VeltVpnApp*>();
    // findChildren searches only descendants, so a view that is itself a root is added here.
    if (auto* root = qobject_cast<VeltVpnApp*>(view)) roots << root;
    for (VeltVpnApp* root : roots) root->graph().read(themeModeProvider).set(dark ? ThemeMode::dark : ThemeMode::light);
    if (entry.fill) {
        layout->addWidget(view);
    } else {
        // Views that can grow take the width, as in a screen's column; fixed ones sit in the middle.
        const bool grows =
            (view->sizePolicy().horizontalPolicy() & QSizePolicy::GrowFlag) && view->maximumWidth() == QWIDGETSIZE_MAX;
        layout->addStretch();
        layout->addWidget(view, 0, grows ? Qt::Alignment() : Qt::AlignHCenter);
        layout->addStretch();
    }
    // As the navigator does for a new screen: now inside the root, the view sets its texts.
    test::setHostLanguage(host.get(), language);
    host->resize(entry.size);
    // The host is shown without a window on screen, so layout and polish still run before the
    // grab.
    host->setAttribute(Qt::WA_DontShowOnScreen);
    host->show();
    QApplication::processEvents();
    // afterShow runs only once the host is shown and one pass of the event loop has run, so it
    // acts on a view that is laid out.
    if (state.afterShow) {
        state.afterShow(view);
        QApplication::processEvents();
    }
    return host->grab().toImage();
}

QString ratioTag() { return QStringLiteral("@%1x").arg(qApp->devicePixelRatio()); }

// All states side by side under their names, rows wrapping at a fixed width.
QImage contactSheet(const QList<Shot>& shots, bool dark) {
    const qreal ratio = qApp->devicePixelRatio();
    int x = sheetGap, y = sheetGap, rowHeight = 0, width = 0;
    QList<QPoint> places;
    for (const Shot& shot : shots) {
        const QSize size = shot.image.deviceIndependentSize().toSize();
        // A shot wraps only when it is not the first in its row, so a shot wider than the sheet
        // gets a row to itself. Example: shots 440 wide and 820 high land at x 16, 472 and 928. A
        // fourth would end at 1824, past 1400, so it wraps to x 16, y 16 + 842 + 16 = 874.
        if (x > sheetGap && x + size.width() > sheetWidth) {
            x = sheetGap;
            y += rowHeight + sheetGap;
            rowHeight = 0;
        }
        places.append({x, y});
        x += size.width() + sheetGap;
        width = std::max(width, x);
        rowHeight = std::max(rowHeight, size.height() + captionHeight);
    }
    // The sheet is allocated in device pixels and tagged with the ratio, so the painter works in
    // the logical units used for the places.
    QImage sheet(QSize(width, y + rowHeight + sheetGap) * ratio, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(ratio);
    sheet.fill(dark ? QColor(0x30, 0x33, 0x38) : QColor(0xD8, 0xDC, 0xE3));
    QPainter painter(&sheet);
    QFont font = QGuiApplication::font();
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(dark ? Qt::white : Qt::black);
    for (qsizetype i = 0; i < shots.size(); ++i) {
        painter.drawText(QRect(places[i], QSize(sheetWidth, captionHeight)), Qt::AlignLeft | Qt::AlignVCenter,
                         shots[i].state);
        painter.drawImage(places[i] + QPoint(0, captionHeight), shots[i].image);
    }
    return sheet;
}

}  // namespace

QString outputDir() { return QStringLiteral(VELTVPN_TEST_OUTPUT_DIR) + QStringLiteral("/gallery"); }

int renderEntry(const Entry& entry, const QString& language, bool dark) {
    const QString suffix = QStringLiteral("_%1_%2%3").arg(language, dark ? "dark" : "light", ratioTag());
    QList<Shot> shots;
    for (const State& state : entry.states) {
        const QImage image = renderState(entry, state, language, dark);
        test::savePng(image, QStringLiteral("gallery/%1/%2%3").arg(entry.name, state.name, suffix));
        shots.append({state.name, image});
    }
    test::savePng(contactSheet(shots, dark), QStringLiteral("gallery/sheets/%1%2").arg(entry.name, suffix));
    // The count is one file per state plus the sheet, and the sheet is written even when the entry
    // has no states.
    return int(shots.size()) + 1;
}

}  // namespace veltvpn::gallery
