/*
 * Picks a per-user directory for transient files. It creates the directory if needed and accepts
 * it only when it is a real directory, not a symlink, owned by the current user, and then narrowed
 * to owner-only access.
 */
#include "platform/path_lookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace veltvpn {

namespace {

bool ensurePrivateDir(const QString& path) {
    QFileInfo info(path);
    // A symlink is refused before mkpath could follow it.
    if (info.isSymLink()) return false;
    if (!info.exists() && !QDir().mkpath(path)) return false;
    info.refresh();
    // Checked again after creation, because the path may already have existed as something else.
    if (!info.isDir() || info.isSymLink() || info.ownerId() != ::getuid()) return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace

QString DefaultPathLookup::privateTempDir() const {
#ifdef Q_OS_MACOS
    // The per-user temporary directory on macOS is already private.
    return QDir::tempPath();
#else
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) {
        const QString dir = runtime + QStringLiteral("/veltvpn");
        if (ensurePrivateDir(dir)) return dir;
    }
    const QString fallback = QDir::tempPath() + QStringLiteral("/veltvpn-") + QString::number(::getuid());
    if (ensurePrivateDir(fallback)) return fallback;
    // Reached when neither candidate passes; this location is returned without those checks.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#endif
}

}  // namespace veltvpn
