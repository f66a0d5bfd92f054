#pragma once

#include "platform/url_opener.h"

namespace veltvpn::host {

// Links through the desktop's default handlers.
class QtUrlOpener final : public UrlOpener {
public:
    bool canOpen(const QUrl& url) const override;
    void open(const QUrl& url) override;
};

}  // namespace veltvpn::host
