/*
 * Checks where the program looks for its FFmpeg tools and where it keeps its settings, using
 * temporary folders filled with empty files. A LookupCase row says which names lie in which folder
 * and what must be found; the parameterized test creates the files, runs the lookup and compares
 * the full path. The rule under test is that the name with a 9 wins from any folder, and that the
 * order of the folders decides between equal names. tool_folders() produces that order and
 * find_ffmpeg() walks it. Folders and write access are passed in as arguments, so results do not
 * depend on how the machine is set up.
 */
#include "core/app_paths.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/platform.h"
#include "support/case_names.h"

namespace vistrel {
namespace {

// The first name in in_app_dir also picks the tool to look for, so a row about ffprobe must begin
// with one there. When expected_dir is null, expected_name is not read.
struct LookupCase {
    std::vector<const char*> in_app_dir;
    std::vector<const char*> in_working_dir;
    const char* expected_dir;   // "app", "work" or nullptr for none
    const char* expected_name;  // base name without platform suffix
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LookupCase; otherwise a failing row is shown as raw bytes.
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << "beside the program:";
    for (const char* name : c.in_app_dir) {
        *os << ' ' << name;
    }
    *os << "; in the working folder:";
    for (const char* name : c.in_working_dir) {
        *os << ' ' << name;
    }
}

class ToolLookup : public ::testing::TestWithParam<LookupCase> {};

// The file stays empty, so a lookup that finds it went by its name. A failed ASSERT leaves this
// helper alone; the calling test goes on with the failure recorded.
void touch(const QString& dir, const char* base_name) {
    QFile file(QDir(dir).filePath(executable_file_name(QString::fromLatin1(base_name))));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST_P(ToolLookup, PrefersFfmpeg9ThenAppDirThenWorkingDir) {
    const LookupCase& c = GetParam();
    QTemporaryDir app;
    QTemporaryDir work;
    for (const char* name : c.in_app_dir) {
        touch(app.path(), name);
    }
    for (const char* name : c.in_working_dir) {
        touch(work.path(), name);
    }
    // The emptiness check comes first because rows without files beside the program have no
    // element 0; those rows test ffmpeg.
    const bool probe = !c.in_app_dir.empty() && QByteArray(c.in_app_dir[0]).startsWith("ffprobe");
    const auto found =
        probe ? find_ffprobe(app.path(), work.path()) : find_ffmpeg(app.path(), work.path());
    if (c.expected_dir == nullptr) {
        EXPECT_FALSE(found.has_value());
        return;
    }
    const QString dir = QByteArray(c.expected_dir) == "app" ? app.path() : work.path();
    // Stops here when nothing was found, since the next check dereferences the result.
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found,
              QDir(dir).filePath(executable_file_name(QString::fromLatin1(c.expected_name))));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolLookup,
    ::testing::Values(
        LookupCase{{"ffmpeg9", "ffmpeg"}, {"ffmpeg9", "ffmpeg"}, "app", "ffmpeg9"},
        LookupCase{{"ffmpeg"}, {"ffmpeg9"}, "work", "ffmpeg9"},
        LookupCase{{"ffmpeg"}, {"ffmpeg"}, "app", "ffmpeg"},
        LookupCase{{}, {"ffmpeg"}, "work", "ffmpeg"},
        // The system search path holds an ffmpeg on test machines; it must not be used.
        LookupCase{{}, {}, nullptr, nullptr},
        LookupCase{{"ffprobe", "ffmpeg9"}, {"ffprobe9"}, "work", "ffprobe9"}),
    [](const ::testing::TestParamInfo<LookupCase>& info) {
        // GoogleTest wants unique test names of letters, digits and underscores. This text has
        // spaces and is empty for the row without files, so case_name() gets the row's index as
        // well.
        std::string input;
        for (const char* name : info.param.in_app_dir) {
            input += std::string(" app ") + name;
        }
        for (const char* name : info.param.in_working_dir) {
            input += std::string(" work ") + name;
        }
        return testing::case_name(info.index, input);
    });

// An installed Vistrel (its folder takes no files) looks in the user's data folder first, so an
// FFmpeg 9 put there wins over the system's older one beside the program.
TEST(ToolFolders, TheUsersDataFolderFirstWhenTheProgramsFolderTakesNoFiles) {
    QTemporaryDir app;
    QTemporaryDir work;
    QTemporaryDir user;
    // With a program folder that takes files, the user's folder is left out altogether, not just
    // moved back.
    EXPECT_EQ(tool_folders(app.path(), work.path(), true, user.path()),
              QStringList({app.path(), work.path()}));
    const QStringList installed = tool_folders(app.path(), work.path(), false, user.path());
    EXPECT_EQ(installed, QStringList({user.path(), app.path(), work.path()}));
    EXPECT_EQ(tool_folders(app.path(), work.path()), QStringList({app.path(), work.path()}));

    touch(app.path(), "ffmpeg");
    touch(user.path(), "ffmpeg");
    EXPECT_EQ(find_ffmpeg(installed), QDir(user.path()).filePath(executable_file_name("ffmpeg")));
    // Added only after the first lookup, because it changes the answer: an ffmpeg9 in the last
    // folder beats a plain ffmpeg in the first.
    touch(work.path(), "ffmpeg9");
    EXPECT_EQ(find_ffmpeg(installed), QDir(work.path()).filePath(executable_file_name("ffmpeg9")));
}

TEST(SettingsLocation, BesideTheProgramUnlessItsFolderRefusesNewFiles) {
    QTemporaryDir app;
    QTemporaryDir user;
    // The flag says whether the program's folder takes new files, so both answers can be tested
    // without making a folder read-only.
    EXPECT_EQ(settings_path(app.path(), true, user.path()),
              QDir(app.path()).filePath("vistrel_settings.json"));
    EXPECT_EQ(settings_path(app.path(), false, user.path()),
              QDir(user.path()).filePath("vistrel_settings.json"));
    // A writable program folder keeps the file beside the program, as it always was.
    EXPECT_EQ(settings_path(app.path()), QDir(app.path()).filePath("vistrel_settings.json"));
}

TEST(SettingsLocation, FolderProbeLeavesNothingBehind) {
    QTemporaryDir dir;
    EXPECT_TRUE(folder_takes_new_files(dir.path()));
    // Hidden entries are listed too, or a leftover probe file with a leading dot would go
    // unnoticed. This must run before plain_file is made below.
    EXPECT_TRUE(QDir(dir.path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    const QString file = QDir(dir.path()).filePath("plain_file");
    QFile(file).open(QIODevice::WriteOnly);
    // A path that exists but names a file is refused like a missing folder.
    EXPECT_FALSE(folder_takes_new_files(file));
    EXPECT_FALSE(folder_takes_new_files(QDir(dir.path()).filePath("missing")));
}

}  // namespace
}  // namespace vistrel
