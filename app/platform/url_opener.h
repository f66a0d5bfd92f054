#pragma once

#include <QUrl>

namespace veltvpn {

// Opens links with the system's default handler (browser or chat application).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool canOpen(const QUrl& url) const = 0;
    // False when the system refused.
    virtual bool open(const QUrl& url) = 0;
};

}  // namespace veltvpn
