/*
 * The main window is a margin-free container with one slot. setContent swaps its single child, and
 * closeEvent either accepts a close or hands it to the interceptor; destroyWindow forces a real
 * close.
 */
#include "main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace veltvpn::host {

MainWindow::MainWindow() : _layout(new QVBoxLayout(this)) {
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    // Content size first, then centred on the primary screen; the library applies its options later.
    resize(contentWidth, contentHeight);
    if (auto* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The centre of the available area minus half the content size gives the top-left corner
        // that centres the window.
        move(area.center() - QPoint(contentWidth / 2, contentHeight / 2));
    }
}

void MainWindow::setContent(QWidget* content) {
    // Old widgets are only unparented, not deleted, so whoever supplied them keeps them alive.
    while (auto* item = _layout->takeAt(0)) {
        if (auto* old = item->widget()) old->setParent(nullptr);
        delete item;
    }
    if (content) _layout->addWidget(content);
}

void MainWindow::destroyWindow() {
    _destroying = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // _destroying is never cleared, so after destroyWindow every close is accepted.
    if (!_destroying && _closeInterceptor) {
        event->ignore();
        _closeInterceptor();
        return;
    }
    event->accept();
}

}  // namespace veltvpn::host
