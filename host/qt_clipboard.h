/*
 * The clipboard service offers only a text read, through Qt's application clipboard.
 */
#pragma once

#include "platform/clipboard.h"

namespace veltvpn::host {

class QtClipboard final : public Clipboard {
public:
    std::optional<QString> text() const override;
};

}  // namespace veltvpn::host
