/*
 * Answers who may run the installed core, from the account database and from the file's POSIX
 * access list. The lookups retry getgrnam_r and getpwuid_r with a doubled buffer while the answer
 * does not fit. listedInGroup works from the database's view of the user, processHasGroup from
 * this process's own groups, and accessListLetsRun parses the file's access-list attribute
 * directly. Off Linux the group listing and the access-list check answer false.
 */
#include "services/tunnel/linux_core_access.h"

#include <QFile>

#include <cerrno>
#include <cstdint>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/xattr.h>
#endif

namespace veltvpn {

namespace {

// Room for the account database's answers; grown when a call says it was too small.
constexpr std::size_t lookupBuffer = 4096;
// The buffer doubles from 4096 bytes up to 1 MiB; an ERANGE at that size ends the lookup with no
// answer.
constexpr std::size_t lookupBufferLimit = 1 << 20;

}  // namespace

std::optional<gid_t> groupIdOf(const QString& name) {
    const QByteArray encoded = name.toUtf8();
    std::vector<char> buffer(lookupBuffer);
    for (;;) {
        group entry {};
        group* found = nullptr;
        const int error = ::getgrnam_r(encoded.constData(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < lookupBufferLimit) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A missing group comes back as success with a null result, so both that and an error give
        // no ID.
        if (error != 0 || !found) return std::nullopt;
        return found->gr_gid;
    }
}

namespace {

struct Account {
    QByteArray name;
    gid_t primaryGroup = 0;
};

std::optional<Account> accountOf(uid_t user) {
    std::vector<char> buffer(lookupBuffer);
    for (;;) {
        passwd entry {};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < lookupBufferLimit) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !found) return std::nullopt;
        return Account{QByteArray(found->pw_name), found->pw_gid};
    }
}

}  // namespace

std::optional<QByteArray> userNameOf(uid_t user) {
    const std::optional<Account> account = accountOf(user);
    if (!account) return std::nullopt;
    return account->name;
}

bool listedInGroup(uid_t user, gid_t group) {
#ifdef __linux__
    const std::optional<Account> account = accountOf(user);
    if (!account) return false;
    if (account->primaryGroup == group) return true;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // getgrouplist answers -1 when the list does not fit and stores the needed count; the second
    // call gets exactly that room, and a failure there gives false.
    if (::getgrouplist(account->name.constData(), account->primaryGroup, groups.data(), &count) < 0) {
        // Too small: count now holds the number needed.
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(account->name.constData(), account->primaryGroup, groups.data(), &count) < 0) return false;
    }
    // The list shrinks to the count actually stored, so unused slots of the first 64 are never
    // compared.
    groups.resize(static_cast<std::size_t>(count));
    for (const gid_t listed : groups) {
        if (listed == group) return true;
    }
    return false;
#else
    Q_UNUSED(user);
    Q_UNUSED(group);
    return false;
#endif
}

bool processHasGroup(gid_t group) {
    // The effective group is checked on its own because getgroups need not include it.
    if (::getegid() == group) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // The list can change between the two calls; only entries actually read are compared, and a
    // failing call (-1) compares none.
    const int read = ::getgroups(count, groups.data());
    for (int i = 0; i < read; ++i) {
        if (groups[static_cast<std::size_t>(i)] == group) return true;
    }
    return false;
}

bool accessListLetsRun(const QString& path, uid_t user) {
#ifdef __linux__
    const QByteArray file = QFile::encodeName(path);
    // The first call asks only for the size; anything shorter than the header, including a missing
    // attribute (-1), means no entry.
    const ssize_t size = ::getxattr(file.constData(), "system.posix_acl_access", nullptr, 0);
    if (size < static_cast<ssize_t>(sizeof(posix_acl_xattr_header))) return false;
    std::vector<unsigned char> data(static_cast<std::size_t>(size));
    const ssize_t read = ::getxattr(file.constData(), "system.posix_acl_access", data.data(), data.size());
    if (read < static_cast<ssize_t>(sizeof(posix_acl_xattr_header))) return false;
    // Little-endian words: the version, then (tag, permissions, ID) per entry.
    auto half = [&data](std::size_t at) { return std::uint16_t(data[at] | data[at + 1] << 8); };
    auto word = [&data](std::size_t at) {
        return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 | std::uint32_t(data[at + 2]) << 16 |
               std::uint32_t(data[at + 3]) << 24;
    };
    if (word(0) != POSIX_ACL_XATTR_VERSION) return false;
    std::optional<std::uint16_t> named;
    // Without a mask entry the mask permits everything, so the named entry counts on its own.
    std::uint16_t mask = ACL_READ | ACL_WRITE | ACL_EXECUTE;
    for (std::size_t at = sizeof(posix_acl_xattr_header);
         at + sizeof(posix_acl_xattr_entry) <= static_cast<std::size_t>(read); at += sizeof(posix_acl_xattr_entry)) {
        const std::uint16_t tag = half(at);
        const std::uint16_t permissions = half(at + 2);
        if (tag == ACL_USER && word(at + 4) == user) named = permissions;
        if (tag == ACL_MASK) mask = permissions;
    }
    constexpr std::uint16_t run = ACL_READ | ACL_EXECUTE;
    // Both read and execute must survive the mask: an entry r-x under a mask r-- gives 5 & 4 & 5 =
    // 4, not 5, so the user may not run the file.
    return named && (*named & mask & run) == run;
#else
    Q_UNUSED(path);
    Q_UNUSED(user);
    return false;
#endif
}

}  // namespace veltvpn
