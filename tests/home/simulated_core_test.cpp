// The demo's stand-in core: named by the environment, honoured by development builds only.
#include "services/tunnel/simulated_core.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace veltvpn;

// simulatedCore reads VELTVPN_SIMULATED_CORE. It returns the absolute path only while that file
// exists and is executable by its owner; a missing file, a non-executable file or an unset
// variable all give nullopt.
TEST(SimulatedCore, TheEnvironmentNamesAnExecutableStandIn) {
    QTemporaryDir dir;
    const QString core = dir.filePath("fake_core");
    QFile file(core);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();

    qputenv("VELTVPN_SIMULATED_CORE", core.toUtf8());
    EXPECT_EQ(simulatedCore(), std::nullopt);  // not executable
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(simulatedCore(), QDir(core).absolutePath());
    qputenv("VELTVPN_SIMULATED_CORE", dir.filePath("missing").toUtf8());
    EXPECT_EQ(simulatedCore(), std::nullopt);
    // Unsetting the variable keeps it from reaching later tests in the same process.
    qunsetenv("VELTVPN_SIMULATED_CORE");
    EXPECT_EQ(simulatedCore(), std::nullopt);
}
