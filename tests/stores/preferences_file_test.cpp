/*
 * Tests the JSON file store for preferences. Typed values survive a reopen, and a stored value of
 * the wrong type raises PreferenceTypeError instead of yielding a default. A failed or interrupted
 * write leaves both the previous file and the in-memory values untouched. Unparsable files are
 * moved to siblings whose names contain ".corrupt-". The file ends up readable and writable by its
 * owner only. InterruptedPreferences overrides the write hook to stop halfway, and each test gets
 * a fresh temporary directory holding config/preferences.json.
 */
#include "platform/preferences_file.h"
#include "task_helpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace veltvpn;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty one
// compare the same.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ASSERT inside a void helper returns only from this helper on failure, not from the calling
// test.
void writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// Breaks off after half of the new contents, by a crash or by an error.
class InterruptedPreferences final : public FilePreferences {
public:
    enum class Interruption { crash, error };
    InterruptedPreferences(QString path, Interruption how) : FilePreferences(std::move(path)), _how(how) {}

protected:
    // Writes only the first half of the new contents, so the store must never expose that partial
    // file. crash aborts the process; error throws PreferencesError.
    void _writeContents(QIODevice& file, const QByteArray& contents) override {
        file.write(contents.left(contents.size() / 2));
        if (_how == Interruption::crash) std::abort();
        throw PreferencesError(QStringLiteral("No space left on device"));
    }

private:
    Interruption _how;
};

class FilePreferencesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("config/preferences.json"));

    // Includes hidden files, so any leftover temporary or set-aside file in config shows up in the
    // list.
    QStringList filesInStore() const {
        return QDir(dir.filePath(QStringLiteral("config"))).entryList(QDir::Files | QDir::Hidden);
    }
};

}  // namespace

// Covers edge values: false, zero, 9007199254740993 (2^53 + 1, which a double cannot hold
// exactly), non-ASCII text, empty text, a list with a duplicate, and an empty list. It also covers
// a key removed after being set, and the removal of an absent key, which must not throw.
TEST_F(FilePreferencesTest, ValuesKeepTheirTypesAcrossARestart) {
    {
        FilePreferences preferences(path);
        EXPECT_EQ(test::finish(preferences.get(QStringLiteral("flag"))), std::nullopt);
        test::finish(preferences.set(QStringLiteral("flag"), false));
        test::finish(preferences.set(QStringLiteral("zero"), qint64(0)));
        test::finish(preferences.set(QStringLiteral("big"), qint64(9007199254740993)));
        test::finish(preferences.set(QStringLiteral("text"), QStringLiteral("app-1-2 ✓")));
        test::finish(preferences.set(QStringLiteral("empty"), QString()));
        test::finish(preferences.set(QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("a")}));
        test::finish(preferences.set(QStringLiteral("none"), QStringList{}));
        test::finish(preferences.set(QStringLiteral("gone"), true));
        test::finish(preferences.remove(QStringLiteral("gone")));
        test::finish(preferences.remove(QStringLiteral("never there")));
    }
    FilePreferences reopened(path);
    EXPECT_EQ(test::finish(reopened.getBool(QStringLiteral("flag"))), false);
    EXPECT_EQ(test::finish(reopened.getInt(QStringLiteral("zero"))), 0);
    EXPECT_EQ(test::finish(reopened.getInt(QStringLiteral("big"))), 9007199254740993);
    EXPECT_EQ(test::finish(reopened.getString(QStringLiteral("text"))), QStringLiteral("app-1-2 ✓"));
    EXPECT_EQ(test::finish(reopened.getString(QStringLiteral("empty"))), QString());
    EXPECT_EQ(test::finish(reopened.getStringList(QStringLiteral("list"))),
              (QStringList{QStringLiteral("a"), QStringLiteral("a")}));
    EXPECT_EQ(test::finish(reopened.getStringList(QStringLiteral("none"))), QStringList{});
    EXPECT_EQ(test::finish(reopened.get(QStringLiteral("gone"))), std::nullopt);
}

// Each key holds JSON the store's types cannot represent: text where a boolean is read, a boolean
// where an integer is read, a fraction, a mixed list, an object, null, and 18446744073709551615,
// which exceeds qint64. get rejects the last five outright, and the typed getters reject
// mismatches.
TEST_F(FilePreferencesTest, AValueOfAnotherTypeIsAnErrorNotADefault) {
    QDir().mkpath(dir.filePath(QStringLiteral("config")));
    writeFile(path, R"({"bool": "true", "int": false, "fraction": 1.5, "mixed": ["a", 1], "object": {}, "null": null,
                        "huge": 18446744073709551615, "text": 7})");
    FilePreferences preferences(path);
    EXPECT_THROW(test::finish(preferences.getBool(QStringLiteral("bool"))), PreferenceTypeError);
    EXPECT_THROW(test::finish(preferences.getInt(QStringLiteral("int"))), PreferenceTypeError);
    EXPECT_THROW(test::finish(preferences.getString(QStringLiteral("text"))), PreferenceTypeError);
    EXPECT_THROW(test::finish(preferences.getStringList(QStringLiteral("bool"))), PreferenceTypeError);
    for (const char* key : {"fraction", "mixed", "object", "null", "huge"}) {
        SCOPED_TRACE(key);
        EXPECT_THROW(test::finish(preferences.get(QString::fromLatin1(key))), PreferenceTypeError);
    }
    try {
        test::finish(preferences.getBool(QStringLiteral("bool")));
    } catch (const PreferenceTypeError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Preference \"bool\" holds a text, not a boolean"));
    }
    // Other keys stay readable and writable.
    test::finish(preferences.set(QStringLiteral("bool"), true));
    EXPECT_EQ(test::finish(preferences.getBool(QStringLiteral("bool"))), true);
}

// Both set calls fail through the error interruption. The file keeps its bytes, no extra file is
// left in config, and reads still return the values from before the failed writes.
TEST_F(FilePreferencesTest, AFailedWriteKeepsTheOldFileAndTheOldValue) {
    {
        FilePreferences preferences(path);
        test::finish(preferences.set(QStringLiteral("setting_lock_server"), true));
    }
    const QByteArray before = contentsOf(path);
    ASSERT_FALSE(before.isEmpty());

    InterruptedPreferences preferences(path, InterruptedPreferences::Interruption::error);
    EXPECT_THROW(test::finish(preferences.set(QStringLiteral("setting_lock_server"), false)), PreferencesError);
    EXPECT_THROW(test::finish(preferences.set(QStringLiteral("other"), QStringLiteral("x"))), PreferencesError);
    EXPECT_EQ(contentsOf(path), before);
    EXPECT_EQ(filesInStore(), QStringList{QStringLiteral("preferences.json")});
    // The store does not pretend the write happened.
    EXPECT_EQ(test::finish(preferences.getBool(QStringLiteral("setting_lock_server"))), true);
    EXPECT_EQ(test::finish(preferences.get(QStringLiteral("other"))), std::nullopt);
}

// The threadsafe death-test style re-runs the test binary for the child process. The child aborts
// halfway through a write, and the parent then checks that the file and both values are as before.
TEST_F(FilePreferencesTest, ACrashMidWriteLeavesTheOldFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    {
        FilePreferences preferences(path);
        test::finish(preferences.set(QStringLiteral("setting_auto_connect"), true));
        test::finish(preferences.set(QStringLiteral("onboard_hwid"), QStringLiteral("app-12-34")));
    }
    const QByteArray before = contentsOf(path);

    EXPECT_DEATH(
        {
            InterruptedPreferences preferences(path, InterruptedPreferences::Interruption::crash);
            test::finish(preferences.set(QStringLiteral("setting_auto_connect"), false));
        },
        "");

    EXPECT_EQ(contentsOf(path), before);
    FilePreferences reopened(path);
    EXPECT_EQ(test::finish(reopened.getBool(QStringLiteral("setting_auto_connect"))), true);
    EXPECT_EQ(test::finish(reopened.getString(QStringLiteral("onboard_hwid"))), QStringLiteral("app-12-34"));
}

// The truncated JSON reads as empty. After the set, exactly one file containing ".corrupt-" holds
// the damaged bytes, and a reopen reads the newly written value.
TEST_F(FilePreferencesTest, ADamagedFileIsSetAsideNotOverwritten) {
    QDir().mkpath(dir.filePath(QStringLiteral("config")));
    const QByteArray damaged = R"({"setting_auto_connect": tr)";
    writeFile(path, damaged);

    FilePreferences preferences(path);
    EXPECT_EQ(test::finish(preferences.get(QStringLiteral("setting_auto_connect"))), std::nullopt);
    test::finish(preferences.set(QStringLiteral("setting_lock_server"), true));

    const QStringList aside = filesInStore().filter(QStringLiteral(".corrupt-"));
    ASSERT_EQ(aside.size(), 1) << filesInStore().join(' ').toStdString();
    EXPECT_EQ(contentsOf(dir.filePath(QStringLiteral("config/")) + aside.first()), damaged);
    FilePreferences reopened(path);
    EXPECT_EQ(test::finish(reopened.getBool(QStringLiteral("setting_lock_server"))), true);
}

// Three kinds of damage are tested: truncated JSON, a top-level array instead of an object, and
// valid JSON followed by a NUL byte and more text. The explicit length of 10 keeps the NUL. Each
// file must be set aside under its own name on a plain read. Sorting both lists makes the
// comparison independent of naming order.
TEST_F(FilePreferencesTest, EveryDamagedFileIsKeptBesideTheEarlierOnes) {
    QDir().mkpath(dir.filePath(QStringLiteral("config")));
    const QList<QByteArray> damaged{"{\"a\": tr", "[1, 2]", QByteArray("{\"b\": 1}\0{", 10)};
    for (const QByteArray& contents : damaged) {
        writeFile(path, contents);
        FilePreferences preferences(path);
        EXPECT_EQ(test::finish(preferences.get(QStringLiteral("a"))), std::nullopt);
    }
    QList<QByteArray> kept;
    for (const QString& name : filesInStore().filter(QStringLiteral(".corrupt-")))
        kept.append(contentsOf(dir.filePath(QStringLiteral("config/")) + name));
    std::sort(kept.begin(), kept.end());
    QList<QByteArray> expected = damaged;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
}

// The masks keep only the owner, group and other read/write bits, so execute bits do not affect
// the comparison. The loop widens the file to group- and world-readable, then expects both a
// rewrite and a plain read to narrow it to owner only.
TEST_F(FilePreferencesTest, TheFileIsReadableByItsOwnerOnly) {
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // A new file.
    FilePreferences preferences(path);
    test::finish(preferences.set(QStringLiteral("onboard_hwid"), QStringLiteral("app-1-2")));
    EXPECT_EQ(QFile::permissions(path) & (ownerOnly | others), ownerOnly);

    // A file an older version left readable by everyone, rewritten and merely read.
    for (const bool rewrite : {true, false}) {
        SCOPED_TRACE(rewrite);
        ASSERT_TRUE(QFile::setPermissions(path, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        FilePreferences reopened(path);
        if (rewrite) {
            test::finish(reopened.set(QStringLiteral("setting_auto_connect"), true));
        } else {
            EXPECT_EQ(test::finish(reopened.getString(QStringLiteral("onboard_hwid"))), QStringLiteral("app-1-2"));
        }
        EXPECT_EQ(QFile::permissions(path) & (ownerOnly | others), ownerOnly);
    }
}

// A directory at the file's path makes reads and writes fail. A regular file in place of the
// parent directory leaves the preferences file merely absent, so get returns nothing, set fails,
// and the failed set stores nothing in memory.
TEST_F(FilePreferencesTest, AStoreThatCannotBeReadOrWrittenSaysSo) {
    // A directory where the file should be cannot be read, even by root.
    QDir().mkpath(path);
    FilePreferences unreadable(path);
    EXPECT_THROW(test::finish(unreadable.get(QStringLiteral("a"))), PreferencesError);
    EXPECT_THROW(test::finish(unreadable.set(QStringLiteral("a"), true)), PreferencesError);

    // A file where the directory should be cannot be written.
    writeFile(dir.filePath(QStringLiteral("blocked")), "x");
    FilePreferences unwritable(dir.filePath(QStringLiteral("blocked/preferences.json")));
    EXPECT_EQ(test::finish(unwritable.get(QStringLiteral("a"))), std::nullopt);
    EXPECT_THROW(test::finish(unwritable.set(QStringLiteral("a"), true)), PreferencesError);
    EXPECT_EQ(test::finish(unwritable.get(QStringLiteral("a"))), std::nullopt);
}
