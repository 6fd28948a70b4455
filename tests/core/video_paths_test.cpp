/*
 * Checks which paths count as videos, in what order they are listed, and how folders and dropped
 * text become lists of paths. The extension, order and normal form tests work on text alone. The
 * CollectVideos tests create real files in a temporary folder and compare what collect_video_paths
 * makes of folders, links and single files. The last test covers split_dropped_files, which only
 * cuts a payload into paths.
 */
#include "core/video_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include "support/qt_printers.h"

namespace vistrel {
namespace {

// Makes the folders above the file as well, so that cases can name nested paths directly. The
// files stay empty, so the tests that collect them depend on names alone.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(VideoPaths, ExtensionIsTakenFromTheNameAfterLeadingDots) {
    // Leading dots belong to the name, so .hidden.mp4 has an extension but .mp4 and ...mp4 have
    // none. A dot in a folder name does not count, and the backslash separates folders on every
    // platform.
    const std::pair<const char*, const char*> cases[] = {
        {"clip.MP4", ".mp4"},  {".hidden.mp4", ".mp4"},
        {".mp4", ""},          {"...mp4", ""},
        {"noext", ""},         {"dir.d/file", ""},
        {"a..mkv", ".mkv"},    {"x/y.tar.WEBM", ".webm"},
        {"C:\\x.y\\clip", ""},
    };
    for (const auto& [path, extension] : cases) {
        EXPECT_EQ(file_extension(path), extension) << path;
    }
    for (const QString& accepted : VIDEO_EXTENSIONS) {
        EXPECT_TRUE(is_video_path("clip" + accepted.toUpper())) << accepted.toStdString();
    }
    EXPECT_FALSE(is_video_path("notes.txt"));
    EXPECT_FALSE(is_video_path(".mp4"));
}

TEST(VideoPaths, FolderOrderComparesNameByNameLowerCased) {
    // Folder names are compared one by one, so "a" against "a b" settles the first pair before the
    // file names matter. Comparing whole strings would turn it round, since a blank sorts before a
    // slash. The last pair needs code points: in UTF-16 the surrogate D83C would sort before the
    // full-width letter.
    const std::pair<const char*, const char*> first_then_after[] = {
        {"a/z.mp4", "a b/c.mp4"},  // a begins "a b"
        {"A.mp4", "b.mp4"},        // lower-cased
        {"a/x.mp4", "a.mp4"},      // a begins "a.mp4"
        {"a\\x.mp4", "a.mp4"},
        {"z.mp4", "\xF0\x9F\x8E\xAC.mp4"},  // by code point, beyond U+FFFF too
        {"\xEF\xBC\xA1.mp4", "\xF0\x9F\x8E\xAC.mp4"},
    };
    for (const auto& [first, after] : first_then_after) {
        EXPECT_TRUE(video_path_less(QString::fromUtf8(first), QString::fromUtf8(after))) << first;
        // Testing the reverse too makes sure that the two are really ordered and not merely equal.
        EXPECT_FALSE(video_path_less(QString::fromUtf8(after), QString::fromUtf8(first))) << first;
    }
}

TEST(VideoPaths, NormalFormDropsDoubledSeparatorsDotsAndTrailingSeparators) {
    // In the platform's own separators: backslashes on Windows.
    const auto native = [](const char* path) { return QDir::toNativeSeparators(path); };
    // The paths do not exist on disk: the normal form is made from the text, and upper and lower
    // case are kept.
    EXPECT_EQ(normal_path_text("/videos//day 1/./clip.mp4"), native("/videos/day 1/clip.mp4"));
    EXPECT_EQ(normal_path_text("/videos/"), native("/videos"));
    EXPECT_EQ(normal_path_text("/Videos/Clip.MP4"), native("/Videos/Clip.MP4"));
}

class CollectVideos : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    // Paths as the walk gives them: in the platform's own separators.
    QString at(const QString& relative) const {
        return QDir::toNativeSeparators(QDir(dir.path()).filePath(relative));
    }
};

TEST_F(CollectVideos, FolderIsWalkedAtEveryDepthInSortedOrder) {
    // .mp4 and notes.txt are created but must not appear in the result: the first has no extension
    // by the rule for leading dots, the second is no video. The hidden .mkv does count.
    for (const char* name :
         {"B.mp4", "a.mp4", "a b/c.mp4", "a/z.mp4", "a/x.mp4", "c.MOV", ".hidden.mkv", ".mp4",
          "notes.txt", "deep/er/still/clip.mts", "Été {1} 'q.webm"}) {
        touch(at(QString::fromUtf8(name)));
    }
    QDir(dir.path()).mkpath("empty");
    // Not the order of a plain string sort: the folder a comes before the folder "a b", and both
    // before a.mp4. B.mp4 stands between a.mp4 and c.MOV because case is ignored, and the accented
    // name follows the ASCII ones.
    const QStringList expected = {at(".hidden.mkv"),
                                  at("a/x.mp4"),
                                  at("a/z.mp4"),
                                  at("a b/c.mp4"),
                                  at("a.mp4"),
                                  at("B.mp4"),
                                  at("c.MOV"),
                                  at("deep/er/still/clip.mts"),
                                  at(QString::fromUtf8("Été {1} 'q.webm"))};
    EXPECT_EQ(collect_video_paths({dir.path()}), expected);
    // A slash at the end of the folder must not lead to doubled separators in the results.
    EXPECT_EQ(collect_video_paths({dir.path() + "/"}), expected);
    EXPECT_TRUE(collect_video_paths({at("empty")}).isEmpty());
}

TEST_F(CollectVideos, LinksToFilesCountLinksToFoldersAreNotFollowed) {
    if (QSysInfo::kernelType() == "winnt") {
        GTEST_SKIP() << "QFile::link makes shortcut files on Windows, which are no links";
    }
    touch(at("target.mp4"));
    touch(at("sub/inner.mkv"));
    ASSERT_TRUE(QFile::link(at("target.mp4"), at("sub/link.mp4")));
    ASSERT_TRUE(QFile::link(dir.path(), at("sub/loop")));  // would never end if followed
    ASSERT_TRUE(QFile::link(at("missing.mp4"), at("sub/dead.mp4")));
    // A link to a file is listed under its own path, not that of its target. The link whose target
    // is missing is left out, and so is the one to the folder.
    EXPECT_EQ(collect_video_paths({at("sub")}),
              QStringList({at("sub/inner.mkv"), at("sub/link.mp4")}));
}

TEST_F(CollectVideos, FilesKeepTheirOrderAndAnythingElseIsPassedOver) {
    touch(at("one.mp4"));
    touch(at("two.avi"));
    touch(at("notes.txt"));
    // Single files are not sorted: two.avi stays ahead of one.mp4. The empty text, the missing
    // file and the text file drop out, and the last path is brought into its normal form.
    const QStringList given = {"", at("two.avi"), at("missing.mp4"), at("notes.txt"),
                               dir.path() + "//./one.mp4"};
    EXPECT_EQ(collect_video_paths(given), QStringList({at("two.avi"), at("one.mp4")}));
}

TEST(SplitDroppedFiles, ReadsTclListPayloads) {
    // Braces hold names with blanks together, and a brace also ends the piece before it, even
    // without a blank between. "a\tb{c}" therefore gives three pieces, while in "a\tb {c}" the
    // blank ends the first piece and its tab stays inside. Empty braces give nothing, but a blank
    // within braces is kept as a name.
    const std::pair<const char*, QStringList> cases[] = {
        {"{C:/My Videos/a.mp4} C:/b.mov", {"C:/My Videos/a.mp4", "C:/b.mov"}},
        {"C:/a.mp4 C:/b.mov", {"C:/a.mp4", "C:/b.mov"}},
        {"x{y}", {"x", "y"}},
        {"a {b} c", {"a", "b", "c"}},
        {"{a}{b}", {"a", "b"}},
        {"{}", {}},
        {"{ }", {" "}},
        {"a\tb{c}", {"a", "b", "c"}},  // a piece before a brace splits at any white space
        {"a\tb {c}", {"a\tb", "c"}},
        {"a\tb", {"a\tb"}},  // elsewhere only blanks separate
        {"   ", {}},
        {"/x/a.mp4\n", {"/x/a.mp4\n"}},
    };
    for (const auto& [payload, expected] : cases) {
        EXPECT_EQ(split_dropped_files(payload), expected) << payload;
    }
}

}  // namespace
}  // namespace vistrel
