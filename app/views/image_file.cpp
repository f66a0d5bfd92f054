/*
 * Loads an image using only the decoder that the file's lower-case suffix names.
 */
#include "views/image_file.h"

#include <QFileInfo>
#include <QImageReader>

namespace veltvpn {

QImage readImageFile(const QString& path) {
    QImageReader reader(path, QFileInfo(path).suffix().toLower().toLatin1());
    // With auto-detection off, a file whose contents do not match its suffix yields a null image.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

}  // namespace veltvpn
