/*
 * Tests readImageFile. It reads an image in the format its file name gives, without loading the
 * toolkit's image format plugins. It returns a null image for a missing file or for one whose
 * content does not match its name.
 */
#include "views/image_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace veltvpn;

namespace {

// Looks for a mapped file under an imageformats directory in this process's memory map. Returns
// false when the map cannot be opened.
bool imagePluginLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains("/imageformats/");
}

}  // namespace

TEST(ImageFile, ReadsByTheNamesFormatWithoutAskingThePlugins) {
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "reads the process's mappings from /proc";
#endif
    // The plugin check below cannot tell which code loaded a plugin, so the test is skipped.
    if (imagePluginLoaded()) GTEST_SKIP() << "an earlier test in this process loaded an image plugin";
    const QImage logo = readImageFile(QStringLiteral(VELTVPN_SOURCE_DIR "/assets/logo.png"));
    EXPECT_EQ(logo.size(), QSize(512, 512));
    const QImage tray = readImageFile(QStringLiteral(":/assets/tray_icon.png"));
    EXPECT_FALSE(tray.isNull());
    EXPECT_FALSE(imagePluginLoaded());
}

TEST(ImageFile, AFileTheNameMisdescribesOrNoFileIsANullImage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString misnamed = dir.filePath(QStringLiteral("logo.gif"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELTVPN_SOURCE_DIR "/assets/logo.png"), misnamed));
    // PNG bytes under a .gif name give a null image, because the name picks the reader.
    EXPECT_TRUE(readImageFile(misnamed).isNull());
    EXPECT_TRUE(readImageFile(dir.filePath(QStringLiteral("absent.png"))).isNull());
    EXPECT_FALSE(readImageFile(QStringLiteral(VELTVPN_SOURCE_DIR "/assets/logo.png")).isNull());
}
