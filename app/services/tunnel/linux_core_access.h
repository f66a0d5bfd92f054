#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace veltvpn {

// Who may run the installed core on Linux, read from the account database and the file: the core's
// group, its members, and the access-list entry that lets the installing user run it before their next
// login gives them the group.

// The ID of a group, none when the account database has no such group.
std::optional<gid_t> groupIdOf(const QString& name);

// The login name of a user, none when the account database has no such user.
std::optional<QByteArray> userNameOf(uid_t user);

// The account database lists the user in the group (as its primary group or as a member). A process
// of the user has the group only from the user's next login on.
bool listedInGroup(uid_t user, gid_t group);

// This process has the group (effective or supplementary).
bool processHasGroup(gid_t group);

// The file's access list names the user with at least read and execute, within its mask.
bool accessListLetsRun(const QString& path, uid_t user);

}  // namespace veltvpn
