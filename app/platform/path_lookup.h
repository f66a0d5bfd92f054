#pragma once

#include <QString>

namespace veltvpn {

// Where the library keeps per-user files. Registered by the library itself.
class PathLookup {
public:
    virtual ~PathLookup() = default;
    // A private (0700) per-user directory for transient files such as the core configuration.
    virtual QString privateTempDir() const = 0;
};

// $XDG_RUNTIME_DIR/veltvpn where there is one, else a 0700 directory of our own under the temp dir.
class DefaultPathLookup final : public PathLookup {
public:
    QString privateTempDir() const override;
};

}  // namespace veltvpn
