#pragma once

#include "base/run_guard.h"
#include "services/backend/http_transport.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace veltvpn {

class ApiClient;
class AuthService;
class Preferences;

// The backend's current announcement, when the user has not seen it yet, and the mark of what was seen.
class AnnouncementService {
public:
    static constexpr const char* lastSeenKey = "announcement_last_seen_id";

    AnnouncementService(ApiClient& api, AuthService& auth, std::shared_ptr<Preferences> preferences);
    ~AnnouncementService();
    AnnouncementService(const AnnouncementService&) = delete;
    AnnouncementService& operator=(const AnnouncementService&) = delete;

    // The announcement object, or nothing; fails on an "id" that is not a number or a failing store.
    QCoro::Task<std::optional<Json>> fetchUnseen();
    QCoro::Task<> markSeen(qint64 id);

    // "id" as a whole number (a fraction cut toward zero); missing or null is 0. Throws when it is not a number.
    static qint64 idOf(const Json& announcement);

private:
    ApiClient& _api;
    AuthService& _auth;
    std::shared_ptr<Preferences> _preferences;
    Lifetime _lifetime;
};

}  // namespace veltvpn
