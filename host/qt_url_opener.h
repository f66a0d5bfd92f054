#pragma once

#include "platform/url_opener.h"

namespace veltvpn::host {

// Qt's desktop services: the system's default browser or the application registered for the scheme.
class QtUrlOpener final : public UrlOpener {
public:
    bool canOpen(const QUrl& url) const override;
    bool open(const QUrl& url) override;
};

}  // namespace veltvpn::host
