#include "qt_url_opener.h"

#include <QDesktopServices>

namespace veltvpn::host {

// Only web links are opened: they are the only ones the application offers.
bool QtUrlOpener::canOpen(const QUrl& url) const {
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

bool QtUrlOpener::open(const QUrl& url) { return canOpen(url) && QDesktopServices::openUrl(url); }

}  // namespace veltvpn::host
