#include "render_png.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace veltvpn::test {

QImage renderWidget(QWidget* widget, const QSize& size) {
    if (size.isValid()) widget->resize(size);
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->show();
    QApplication::processEvents();
    return widget->grab().toImage();
}

QString renderToPng(QWidget* widget, const QString& name, const QSize& size) {
#ifdef VELTVPN_TEST_OUTPUT_DIR
    const QString dir = QStringLiteral(VELTVPN_TEST_OUTPUT_DIR);
#else
    const QString dir = QDir::tempPath();
#endif
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    renderWidget(widget, size).save(path);
    return path;
}

}  // namespace veltvpn::test
