#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace veltvpn {

class Preferences;

// The preference key of the device identifier, shared by the backend client and the free hour.
inline constexpr const char* deviceIdentifierKey = "onboard_hwid";

// "app-" + two random numbers below 2^31.
QString newDeviceIdentifier();

// The stored identifier; when it is missing or empty a new one is made and stored before it is answered.
// Fails when the store cannot be read or written (or there is none).
QCoro::Task<QString> readOrCreateDeviceIdentifier(std::shared_ptr<Preferences> preferences);

}  // namespace veltvpn
