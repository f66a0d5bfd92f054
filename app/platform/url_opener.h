#pragma once

#include <QUrl>

namespace veltvpn {

// The system's way of opening a link (the default browser or the app registered for the scheme).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool canOpen(const QUrl& url) const = 0;
    virtual void open(const QUrl& url) = 0;
};

}  // namespace veltvpn
