/*
 * Decides whether the backend's current announcement is new to this user, and records which one
 * was seen. fetchUnseen reads the token through AuthService, fetches the announcement through
 * ApiClient, and compares its id with the id stored in Preferences under lastSeenKey. markSeen
 * writes an id under that same key, so the next fetchUnseen compares against it.
 */
#include "services/account/announcement_service.h"

#include "base/json_text.h"
#include "platform/preferences.h"
#include "services/backend/api_client.h"
#include "services/account/auth_service.h"

#include <stdexcept>

namespace veltvpn {

namespace {

// A missing preferences store fails only when it is used, not at construction.
std::shared_ptr<Preferences> required(const std::shared_ptr<Preferences>& preferences) {
    if (!preferences) throw PreferencesError(QStringLiteral("No preferences store"));
    return preferences;
}

}  // namespace

AnnouncementService::AnnouncementService(ApiClient& api, AuthService& auth, std::shared_ptr<Preferences> preferences)
    : _api(api), _auth(auth), _preferences(std::move(preferences)) {}

AnnouncementService::~AnnouncementService() = default;

qint64 AnnouncementService::idOf(const Json& announcement) {
    const auto member = announcement.find("id");
    if (member == announcement.end() || member->is_null()) return 0;
    return truncatedWholeNumber(*member);
}

QCoro::Task<std::optional<Json>> AnnouncementService::fetchUnseen() {
    // The collaborators are copied to locals before any await; after each await, run.stale() ends
    // the coroutine if the service has gone.
    const RunToken run = _lifetime.token();
    ApiClient& api = _api;
    const std::shared_ptr<Preferences> preferences = _preferences;

    // Signed in?
    const std::optional<QString> token = co_await _auth.currentToken();
    if (run.stale() || !token || token->isEmpty()) co_return std::nullopt;
    // The current announcement.
    std::optional<Json> announcement = co_await api.fetchAnnouncement(*token);
    if (run.stale() || !announcement) co_return std::nullopt;
    // Only ids above 0 count.
    const qint64 id = idOf(*announcement);
    if (id <= 0) co_return std::nullopt;
    // Newer than the last one seen?
    const std::optional<qint64> lastSeen = co_await required(preferences)->getInt(QString::fromLatin1(lastSeenKey));
    // Example: stored 5 and id 7 returns the announcement, while id 5 returns nothing; with
    // nothing stored, the stored value counts as 0, so any positive id is new.
    if (lastSeen.value_or(0) < id) co_return announcement;
    co_return std::nullopt;
}

QCoro::Task<> AnnouncementService::markSeen(qint64 id) {
    co_await required(_preferences)->set(QString::fromLatin1(lastSeenKey), PreferenceValue(id));
}

}  // namespace veltvpn
