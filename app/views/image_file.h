#pragma once

#include <QImage>
#include <QString>

namespace veltvpn {

// An image file read by the format its name gives ("logo.png": PNG), or a null image. Left to guess from
// the contents, Qt loads every image plugin it has to ask each of them.
QImage readImageFile(const QString& path);

}  // namespace veltvpn
