/*
 * Turns a captured exception into text for the user: a UserError's message first, then what(),
 * then a fixed fallback; a null pointer gives empty text.
 */
#include "models/user_error.h"

namespace veltvpn {

QString errorText(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const UserError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace veltvpn
