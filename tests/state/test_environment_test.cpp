#include <QByteArray>

#include <gtest/gtest.h>

// veltvpn_add_test(... ENVIRONMENT ...) must hand every variable to the test, not only the first.
TEST(TestEnvironment, EveryListedVariableReachesTheTest) {
    EXPECT_EQ(qgetenv("VELTVPN_PROBE_A"), "1");
    EXPECT_EQ(qgetenv("VELTVPN_PROBE_B"), "two words");
}
