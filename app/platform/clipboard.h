#pragma once

#include <QString>

#include <optional>

namespace veltvpn {

// The system clipboard's plain text.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Nothing when the clipboard holds no text.
    virtual std::optional<QString> text() const = 0;
};

}  // namespace veltvpn
