/*
 * Turns video paths and output options into folder and file names and checks the results, partly
 * against real temporary folders. Options go through output_place(), and a BatchOutputNames object
 * then gives a video its folder and base name while remembering what earlier videos of the batch
 * took, so the order of assign() calls is part of the result. Naming comes first;
 * create_output_dir() later puts the folder on disk.
 */
#include "extract/video_output.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/errors.h"
#include "core/platform.h"
#include "support/qt_printers.h"

namespace vistrel {
namespace {

TEST(VideoNaming, BaseNamesFromFileNames) {
    // Just the last ending is cut, so "clip.tar.mkv" keeps ".tar", and a leading dot alone does
    // not start an ending. The ":" and "?" that Windows forbids become "_", and a base of nothing
    // but blanks becomes "untitled".
    const std::pair<const char*, const char*> bases[] = {
        {"clip.mp4", "clip"}, {"clip.tar.mkv", "clip.tar"}, {".hidden", ".hidden"},
        {"..x.mov", "..x"},   {"a:b?.mp4", "a_b_"},         {"-dash.mp4", "-dash"},
        {"noext", "noext"},   {"   .mp4", "untitled"},
    };
    for (const auto& [name, base] : bases) {
        EXPECT_EQ(video_base_name(QString("/v/") + name), base) << name;
    }
}

TEST(VideoNaming, VideosOfOneNameInOneBatchGetVariants) {
    QTemporaryDir dir;
    OptionStore options;
    const QString a = dir.filePath("a"), b = dir.filePath("b");
    // A call starts with a fresh BatchOutputNames, so no taken name carries over to the next call.
    const auto batch = [&] {
        BatchOutputNames names;
        QStringList folders;
        // The order matters: clip.mov finds "clip" taken and gets "clip (2)", so the video really
        // called "clip (2).mp4" must become "clip (2) (2)". The clip in folder b keeps its name,
        // because names clash only within one parent folder.
        for (const QString& video : {a + "/clip.mp4", a + "/clip.mov", a + "/clip (2).mp4",
                                     b + "/clip.mp4", a + "/other.mp4"}) {
            const VideoOutput naming = names.assign(output_place(options), video);
            EXPECT_EQ(QFileInfo(naming.output_dir).fileName(),
                      output_folder_name(naming.base_name));
            folders << QDir(dir.path()).relativeFilePath(naming.output_dir) + " <" +
                           naming.taken_folder + ">";
        }
        return folders;
    };
    EXPECT_EQ(batch(),
              QStringList({"a/clip - extracted images <>",
                           "a/clip (2) - extracted images <clip - extracted images>",
                           "a/clip (2) (2) - extracted images <clip (2) - extracted images>",
                           "b/clip - extracted images <>", "a/other - extracted images <>"}));
    // The batch decides, not the disk: the same list gives the same names again.
    QDir().mkpath(a + "/clip (2) - extracted images");
    EXPECT_EQ(batch(), batch());

    // One global folder: same-named videos from different folders part too.
    options.set_flag(Opt::global_output_var, true);
    // assign() throws when the global folder does not exist, so it has to be made first.
    QDir().mkpath(dir.filePath("all"));
    // The blanks around the path must be trimmed: the folders expected below have none.
    options.set_text(Opt::global_output_path_var, "  " + dir.filePath("all") + "  ");
    BatchOutputNames names;
    EXPECT_EQ(names.assign(output_place(options), a + "/clip.mp4").output_dir,
              dir.filePath("all/clip - extracted images"));
    EXPECT_EQ(names.assign(output_place(options), b + "/clip.mp4").output_dir,
              dir.filePath("all/clip (2) - extracted images"));
}

TEST(VideoNaming, AGlobalFolderTickedLaterIsCheckedAtTheMomentOfUse) {
    QTemporaryDir dir;
    OptionStore options;
    options.set_flag(Opt::global_output_var, true);
    const std::pair<QString, QString> cases[] = {
        {"   ", "Choose a global output folder or uncheck the option."},
        {dir.filePath("gone"), "The selected global output folder does not exist."},
    };
    // The same text must come from both routes: returned by global_output_folder_problem() and
    // thrown by assign().
    for (const auto& [path, message] : cases) {
        options.set_text(Opt::global_output_path_var, path);
        EXPECT_EQ(global_output_folder_problem(output_place(options)), message);
        BatchOutputNames names;
        try {
            names.assign(output_place(options), dir.filePath("clip.mp4"));
            FAIL() << path.toStdString();
        } catch (const PipelineError& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
    options.set_text(Opt::global_output_path_var, dir.path());
    EXPECT_EQ(global_output_folder_problem(output_place(options)), std::nullopt);
}

TEST(VideoNaming, LongNamesAreCutToFitEveryOutputName) {
    const QString longest_ending = "_review_h265_vertical_centercrop_24fps.mp4";
    // Each too long in both measures: 255 bytes (Linux) and 255 UTF-16 units (Windows).
    const QString japanese =
        QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac").repeated(120);  // 3 bytes, 1 unit each
    const QString emoji = QString::fromUtf8("\xf0\x9f\x8e\xac").repeated(130);  // 4 bytes, 2 units
    const QString accents = QString::fromUtf8("e\xcc\x81").repeated(130);       // e + combining
    for (const QString& name : {QString(236, 'x'), japanese, emoji, accents,
                                QString(212, 'y') + " ." + QString(40, 'z')}) {
        // The ending has 42 characters, which leaves 213 of 255 for the base. 236 times "x" is cut
        // to 213; in bytes, the emoji name keeps 53 characters (212 bytes), since a 54th would
        // need 216.
        const QString base = fit_base_name(name);
        EXPECT_TRUE(name.startsWith(base));
        EXPECT_LE(file_name_length(base + longest_ending), MAX_FILE_NAME_LENGTH)
            << base.toStdString();
        // Just enough: no character here takes more than 4 bytes.
        EXPECT_GT(file_name_length(base + longest_ending) + 4, MAX_FILE_NAME_LENGTH)
            << base.toStdString();
        // The last name in the list tests this: a cut at 213 would end in the blank after 212
        // times "y", so the base has to give that up too.
        EXPECT_FALSE(base.endsWith(' ') || base.endsWith('.'));
        // Never cut inside a surrogate pair or between a letter and its accent.
        const QChar next = name.at(base.size());
        EXPECT_FALSE(next.isLowSurrogate());
        EXPECT_NE(next.category(), QChar::Mark_NonSpacing);
    }
    EXPECT_EQ(fit_base_name("Holiday"), "Holiday");

    // A real folder and image of a cut 236-character name can be made; two names that agree
    // on their first 213 characters still part within a batch.
    QTemporaryDir dir;
    OptionStore options;
    BatchOutputNames names;
    const VideoOutput first =
        names.assign(output_place(options), dir.filePath(QString(236, 'x') + "1.mp4"));
    const VideoOutput second =
        names.assign(output_place(options), dir.filePath(QString(236, 'x') + "2.mp4"));
    EXPECT_TRUE(first.shortened);
    // The variant keeps the length limit by giving up as many characters as " (2)" adds: 213
    // becomes 209 + 4.
    EXPECT_EQ(second.base_name, first.base_name.left(first.base_name.size() - 4) + " (2)");
    EXPECT_TRUE(create_output_dir(second.output_dir));
    // An image name with a three-digit hour and an eight-digit frame number adds 28 characters, so
    // 241 in all.
    QFile image(second.output_dir + "/" + second.base_name + "_100-00-00-000_f10000000.png");
    EXPECT_TRUE(image.open(QIODevice::WriteOnly)) << image.errorString().toStdString();
}

TEST(VideoNaming, OutputFoldersSayWhetherTheyWereMade) {
    QTemporaryDir dir;
    // Neither x nor y exists yet, so missing parents are made as well; the second call finds the
    // folder there and returns false.
    EXPECT_TRUE(create_output_dir(dir.filePath("x/y")));
    EXPECT_FALSE(create_output_dir(dir.filePath("x/y")));
    QFile blocker(dir.filePath("file"));
    // A plain file standing where a parent folder is needed makes the creation fail.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    try {
        create_output_dir(dir.filePath("file/sub"));
        FAIL();
    } catch (const PipelineError& error) {
        EXPECT_TRUE(error.message().contains(dir.filePath("file/sub"))) << error.what();
    }
}

}  // namespace
}  // namespace vistrel
