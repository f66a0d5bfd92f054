/*
 * Renders a widget offscreen and writes images as PNG files into a test output folder, which is
 * the build-time folder when one is defined and the system temp folder otherwise. renderToPng is
 * renderWidget followed by savePng.
 */
#include "render_png.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace veltvpn::test {

QImage renderWidget(QWidget* widget, const QSize& size) {
    if (size.isValid()) widget->resize(size);
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->show();
    // Lets the pending show and resize events run, so the grab sees the laid-out widget.
    QApplication::processEvents();
    return widget->grab().toImage();
}

QString renderToPng(QWidget* widget, const QString& name, const QSize& size) {
    return savePng(renderWidget(widget, size), name);
}

QString savePng(const QImage& image, const QString& name) {
#ifdef VELTVPN_TEST_OUTPUT_DIR
    const QString dir = QStringLiteral(VELTVPN_TEST_OUTPUT_DIR);
#else
    const QString dir = QDir::tempPath();
#endif
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    QDir().mkpath(QFileInfo(path).absolutePath());
    image.save(path);
    return path;
}

}  // namespace veltvpn::test
