#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace veltvpn::test {

// Lays the widget out at the given size (its own size when empty), renders it offscreen and returns the image.
QImage renderWidget(QWidget* widget, const QSize& size = {});

// Renders the widget and writes <test-output>/<name>.png for visual review; returns the file path.
QString renderToPng(QWidget* widget, const QString& name, const QSize& size = {});

// Writes <test-output>/<name>.png, making the folders a name with slashes asks for; returns the file path.
QString savePng(const QImage& image, const QString& name);

}  // namespace veltvpn::test
