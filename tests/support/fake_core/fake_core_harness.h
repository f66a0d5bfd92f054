#pragma once

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace veltvpn::test {

// The fake tunnel core built with the tests.
QString fakeCorePath();

// A configuration the fake core accepts: a TUN inbound, a selector "proxy" over "auto", "node-a" and
// "node-b", a URL-test group "auto" over both nodes, a direct outbound, logging at info level, and the
// given directives under "fake_core". With a controller address the control API is switched on.
nlohmann::ordered_json fakeCoreConfig(const nlohmann::ordered_json& directives = nlohmann::ordered_json::object(),
                                      const std::optional<QString>& controller = std::nullopt);

// A loopback port that was free a moment ago.
quint16 freeLoopbackPort();

// Fake cores started by this test program, its children's orphans included, that are still alive.
std::vector<int> strayFakeCores();

// Gives each test a private directory and fails the test when a fake core outlives it (and kills it).
class FakeCoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString path(const QString& name) const { return _dir.filePath(name); }
    QString dir() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
};

}  // namespace veltvpn::test
