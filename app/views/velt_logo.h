#pragma once

#include <QImage>
#include <QWidget>

namespace veltvpn {

// The application logo at a given size: the logo image in a rounded square with a brand-blue shadow,
// or a brand-blue square with a white entrance glyph when the image cannot be loaded.
class VeltLogo final : public QWidget {
    Q_OBJECT
public:
    static inline const QString defaultAsset = QStringLiteral(":/assets/logo.png");

    explicit VeltLogo(int size, QWidget* parent = nullptr, const QString& assetPath = defaultAsset);

    int logoSize() const { return _size; }
    bool usesFallback() const { return _image.isNull(); }

    // Paints the body (no shadow) into the s × s square at the origin.
    static void paintBody(QPainter& painter, int size, const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _size;
    QImage _image;   // shared by every logo of the run
    QImage _scaled;  // _image at this logo's size in device pixels, made at the first paint
};

}  // namespace veltvpn
