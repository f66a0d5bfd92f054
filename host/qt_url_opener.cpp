#include "qt_url_opener.h"

#include <QDesktopServices>

namespace veltvpn::host {

// Only web links: the desktop opens those in the browser; anything else is not ours to hand on.
bool QtUrlOpener::canOpen(const QUrl& url) const {
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

void QtUrlOpener::open(const QUrl& url) { QDesktopServices::openUrl(url); }

}  // namespace veltvpn::host
