/*
 * Checks resolveCoreBinary's search for the sing-box core in a temporary app-bundle layout. The
 * candidates are the bundle's Resources, the packaged data folder under the executable directory
 * for the given platform, and the working directory's assets folder. Each file that is placed must
 * be taken over any lower-ranked one. Passing std::nullopt instead of a working directory drops
 * the last candidate, and a directory at a candidate path is skipped.
 */
#include "services/tunnel/core_installer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace veltvpn {
namespace {

class ResolveCoreBinaryTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_root.isValid());
        executableDir = _root.path() + QStringLiteral("/VeltVPN.app/Contents/MacOS");
        workingDir = _root.path() + QStringLiteral("/source tree");
        ASSERT_TRUE(QDir().mkpath(executableDir));
        ASSERT_TRUE(QDir().mkpath(workingDir));
    }

    // Creates an empty file and any missing parent folders; resolution only needs the file to
    // exist.
    void place(const QString& path) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // A development build looks under the working directory as well.
    std::optional<QString> resolve(const QString& platform = QStringLiteral("macos")) {
        return resolveCoreBinary(executableDir, workingDir, platform);
    }

    // The Resources candidate has no platform folder, unlike the other two.
    QString resources() const { return _root.path() + QStringLiteral("/VeltVPN.app/Contents/Resources/sing-box"); }
    QString packaged(const QString& platform) const {
        return executableDir + QStringLiteral("/data/app_assets/assets/bin/") + platform + QStringLiteral("/sing-box");
    }
    QString development(const QString& platform) const {
        return workingDir + QStringLiteral("/assets/bin/") + platform + QStringLiteral("/sing-box");
    }

    QString executableDir;
    QString workingDir;

private:
    // QTemporaryDir deletes the whole tree when the test ends.
    QTemporaryDir _root;
};

TEST_F(ResolveCoreBinaryTest, NothingFound) {
    EXPECT_EQ(resolve(), std::nullopt);
}

// Each placement adds a higher-ranked candidate, which must then win: development, then packaged,
// then Resources.
TEST_F(ResolveCoreBinaryTest, CandidatesInOrder) {
    place(development(QStringLiteral("macos")));
    EXPECT_EQ(resolve(), development(QStringLiteral("macos")));
    place(packaged(QStringLiteral("macos")));
    EXPECT_EQ(resolve(), packaged(QStringLiteral("macos")));
    place(resources());
    EXPECT_EQ(resolve(), resources());
}

TEST_F(ResolveCoreBinaryTest, PlatformFolderChoosesTheCore) {
    place(development(QStringLiteral("macos")));
    place(packaged(QStringLiteral("linux")));
    // The macOS development core exists too, but asking for linux must pick the linux packaged
    // one.
    EXPECT_EQ(resolve(QStringLiteral("linux")), packaged(QStringLiteral("linux")));
}

// The directory the application was started from may hold anything: a release build never looks there.
TEST_F(ResolveCoreBinaryTest, PlantedCoreInTheWorkingDirectoryIsNotTakenByARelease) {
    place(development(QStringLiteral("macos")));
    EXPECT_EQ(resolveCoreBinary(executableDir, std::nullopt, QStringLiteral("macos")), std::nullopt);
    place(packaged(QStringLiteral("macos")));
    EXPECT_EQ(resolveCoreBinary(executableDir, std::nullopt, QStringLiteral("macos")), packaged(QStringLiteral("macos")));
}

// A directory at the Resources path is passed over for a lower-ranked file.
TEST_F(ResolveCoreBinaryTest, DirectoryNamedLikeTheCoreIsSkipped) {
    ASSERT_TRUE(QDir().mkpath(resources()));
    place(development(QStringLiteral("macos")));
    EXPECT_EQ(resolve(), development(QStringLiteral("macos")));
}

}  // namespace
}  // namespace veltvpn
