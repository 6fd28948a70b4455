/*
 * Checks how extracted images get their final names and how those names are read back. A position
 * in writing order becomes a time, the time a frame number, and both go into the file stem that
 * finalize_filenames gives to a numbered temporary image. The reverse path takes time and frame
 * from an existing name, or falls back to the position. The renaming tests work on real files in a
 * temporary folder and pass in their own move function where a file has to look locked. Halves
 * round to the even number in both milliseconds and frames, which explains many expected values.
 */
#include "extract/final_images.h"
#include "extract/video_planner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>

#include "core/errors.h"
#include "support/qt_printers.h"
#include "support/tools.h"

namespace vistrel {
namespace {

// Times are rounded to whole milliseconds before being split, so 59.9996 s carries into the next
// minute. Ties go to the even millisecond: 0.0625 s gives 062 but 0.1875 s gives 188. Negative
// times become zero, and hours run on past 24, so 90061.5 s is 25-01-01-500.
TEST(NameParts, FilenameTimecodeAndFrameNumber) {
    const std::pair<double, const char*> timecodes[] = {
        {0, "00-00-00-000"},       {7.25, "00-00-07-250"},      {3661.001, "01-01-01-001"},
        {59.9996, "00-01-00-000"}, {3599.9996, "01-00-00-000"}, {90061.5, "25-01-01-500"},
        {-3, "00-00-00-000"},      {59.9995, "00-00-59-999"},   {0.0625, "00-00-00-062"},
        {0.1875, "00-00-00-188"},  {0.3125, "00-00-00-312"},    {0.4375, "00-00-00-438"},
        {360000, "100-00-00-000"},
    };
    for (const auto& [seconds, text] : timecodes) {
        EXPECT_EQ(seconds_to_filename_tc(seconds), text) << seconds;
    }
    // Six is a minimum width: a seventh digit widens the name instead of being cut, and a minus
    // sign takes up one of the six places.
    const std::pair<long long, const char*> frames[] = {{0, "f000000"},
                                                        {24, "f000024"},
                                                        {999999, "f999999"},
                                                        {1000000, "f1000000"},
                                                        {-5, "f-00005"}};
    for (const auto& [frame, text] : frames) {
        EXPECT_EQ(frame_number_string(frame), text) << frame;
    }
    EXPECT_EQ(frame_number_string(7, 3), "f007");
}

// Time comes from the mode's own rule where its data exists, and from 1/fps spacing otherwise. The
// frame number is time times fps, rounded, or the image's position when the fps is unknown.
TEST(ImageTimeRule, ModesAndFrameNumbers) {
    struct Expect {
        double time;
        long long frame;
    };
    const auto check = [](const ImageTiming& timing, ExtractMode mode,
                          const std::vector<Expect>& expected) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // Image numbers start at 1, as in the temporary file names, so image n lies n - 1
            // steps after the start.
            const int n = static_cast<int>(i) + 1;
            const double t = image_time(n, timing, mode);
            EXPECT_NEAR(t, expected[i].time, 1e-9) << static_cast<int>(mode) << " n=" << n;
            EXPECT_EQ(frame_number_for(t, n, timing.fps), expected[i].frame) << "n=" << n;
        }
    };
    // The second image is 90.5 + 1 * 5 = 95.5 s, and 95.5 * 25 = 2387.5 rounds to the even 2388.
    check({90.5, {}, 5.0, 25.0}, ExtractMode::interval,
          {{90.5, 2262}, {95.5, 2388}, {100.5, 2512}});
    // The fourth image has no shot time left in the list, so it is placed by position: 3 / 25 =
    // 0.12 s, frame 3.
    check({0, {0.0, 4.2, 9.96}, std::nullopt, 25.0}, ExtractMode::scene_cut,
          {{0, 0}, {4.2, 105}, {9.96, 249}, {0.12, 3}});
    // Without an fps the images lie one second apart from the start at 7 s, and are numbered 1, 2,
    // 3 by position.
    check({7, {}, std::nullopt, std::nullopt}, ExtractMode::every_frame, {{7, 1}, {8, 2}, {9, 3}});
    // At 30000/1001 fps the times are not whole milliseconds. Frame numbers must come from the
    // full value, since the names below hold just 033 and 067.
    check({0, {}, std::nullopt, 30000.0 / 1001.0}, ExtractMode::every_frame,
          {{0, 0}, {1001.0 / 30000.0, 1}, {2002.0 / 30000.0, 2}});
    EXPECT_EQ(seconds_to_filename_tc(1001.0 / 30000.0), "00-00-00-033");
    EXPECT_EQ(seconds_to_filename_tc(2002.0 / 30000.0), "00-00-00-067");
    // The interval applies only in interval mode; elsewhere 1/fps spacing.
    check({0, {}, 5.0, 25.0}, ExtractMode::scene_cut, {{0, 0}, {0.04, 1}});

    // Reused images of a scene-cut batch have no shot times: the rule's fps case gives them.
    EXPECT_EQ(records_by_position({"/o/a.jpg", "/o/b.jpg"}, {2, {}, std::nullopt, 25.0},
                                  ExtractMode::scene_cut),
              (std::vector<ImageRecord>{{"/o/a.jpg", 2.0, 50}, {"/o/b.jpg", 2.04, 51}}));
}

// A name that doesn't fit gives no value at all, while one that fits with a single part leaves the
// other part empty. The caller can thus tell a foreign file from an image named by time or by
// frame alone.
TEST(NameParts, ReadBackFromAnImagesName) {
    const struct {
        const char* name;
        std::optional<NamedParts> parts;
    } cases[] = {
        {"Clip_00-01-30-500.jpg", NamedParts{90.5, std::nullopt}},
        {"Clip_00-01-30-500_f002262.png", NamedParts{90.5, 2262}},
        {"Clip_f000033.jpg", NamedParts{std::nullopt, 33}},
        {"Clip_100-00-00-000.exr", NamedParts{360000.0, std::nullopt}},
        {"Clip_00-01-30-500f002262.jpg", std::nullopt},  // not a name Vistrel writes
        {"Clip_contactsheet.jpg", std::nullopt},
        {"Other_00-00-01-000.jpg", std::nullopt},
        {"Clip_00-00-01.jpg", std::nullopt},
    };
    for (const auto& [name, parts] : cases) {
        EXPECT_EQ(read_image_name(name, "Clip"), parts) << name;
    }
    // A base name holding what looks like a time is only ever the prefix.
    EXPECT_EQ(read_image_name("Take_00-00-02-000_00-00-01-000.jpg", "Take_00-00-02-000"),
              (NamedParts{1.0, std::nullopt}));
}

TEST(NameParts, ReusedImagesTakeTheirNamesWhereTheyDifferFromTheirPosition) {
    // By position the times are 0, 1.3, 2.6, 3.9 and 5.2 s. The second image would be 1.3 * 25 =
    // 32.5, rounded to frame 32, so its name's 33 differs and wins.
    const ImageTiming timing{0, {}, 1.3, 25.0};
    // The second names frame 33 (picked near 1.3 s), the third agrees with its position (exact
    // time kept), the fourth's name is not one Vistrel wrote (its position's), the fifth is a
    // shot found at 7.2 s.
    const std::vector<ImageRecord> records =
        records_of_existing({"/o/C_f000000.jpg", "/o/C_00-00-01-320_f000033.jpg",
                             "/o/C_00-00-02-600.jpg", "/o/holiday.jpg", "/o/C_00-00-07-200.jpg"},
                            "C", timing, ExtractMode::interval);
    // The records are compared exactly, so the fourth time has to be the double that 3 * 1.3
    // yields. Times from names follow from their text: 7.2 s is frame 7.2 * 25 = 180.
    EXPECT_EQ(records, (std::vector<ImageRecord>{{"/o/C_f000000.jpg", 0, 0},
                                                 {"/o/C_00-00-01-320_f000033.jpg", 1.32, 33},
                                                 {"/o/C_00-00-02-600.jpg", 2.6, 65},
                                                 {"/o/holiday.jpg", 3.9000000000000004, 98},
                                                 {"/o/C_00-00-07-200.jpg", 7.2, 180}}));
}

// By default the stem carries the timecode alone, even when a frame number is passed in. The
// options are changed step by step, so each case builds on the ones before it.
TEST(NameParts, OutputStemFollowsTheNamingOptions) {
    OptionStore options;
    EXPECT_EQ(
        build_output_stem(final_naming(read_plan_choices(options), {}, "Interview", {}), 5.0, 125),
        "Interview_00-00-05-000");
    options.set_flag(Opt::frame_number_names_var, true);
    EXPECT_EQ(build_output_stem(final_naming(read_plan_choices(options), {}, "Interview", {}), 90.5,
                                2262),
              "Interview_00-01-30-500_f002262");
    options.set_flag(Opt::timecode_names_var, false);
    EXPECT_EQ(
        build_output_stem(final_naming(read_plan_choices(options), {}, "Interview", {}), 5.0, 125),
        "Interview_f000125");
    // With both parts switched off the frame number is used anyway, as the base name alone would
    // be the same for every image.
    options.set_flag(Opt::frame_number_names_var, false);
    EXPECT_EQ(
        build_output_stem(final_naming(read_plan_choices(options), {}, "Interview", {}), 5.0, 125),
        "Interview_f000125");
    // Where no frame number is known either, the stem falls back to 1.
    EXPECT_EQ(build_output_stem(final_naming(read_plan_choices(options), {}, "Interview", {}), 5.0,
                                std::nullopt),
              "Interview_f000001");
}

class Finalize : public ::testing::Test {
  protected:
    // A real folder, because the functions under test list, rename and delete files on disk.
    QTemporaryDir dir;
    OptionStore options;

    // Creates or overwrites a file. The QFile closes when the function returns, so the content is
    // on disk before the caller goes on.
    QString put(const QString& name, const QByteArray& content = "x") {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    // Returns a marker for a file that can't be opened, so that a lost image fails the comparison
    // visibly and is not mistaken for an empty one.
    QByteArray content(const QString& name) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Writes temporary images as FFmpeg numbers them, from 00001. Image 3 holds "new 3", which
    // lets a test see which image ended up under a name.
    void temps(const QString& base, int count, const QString& ext = "png") {
        for (int i = 1; i <= count; ++i) {
            put(QStringLiteral("%1_tmp_%2.%3").arg(base).arg(i, 5, 10, QLatin1Char('0')).arg(ext),
                QByteArray("new ") + QByteArray::number(i));
        }
    }
};

// Both listings ignore letter case in the extension. Temporary images come in numeric order, so
// 99999 stays ahead of 100000, where plain text order would reverse them and shift the times given
// by position.
TEST_F(Finalize, ListingsKeepWritingOrderAndSkipOtherFiles) {
    put("Clip_tmp_99999.jpg");
    put("Clip_tmp_100000.jpg");
    put("clip_TMP_00001.JPG");
    put("Clip_tmp_00002.png");
    put("Other_tmp_00001.jpg");
    put("Clip_00-00-01-000.jpg");
    put("b_final.JPG");
    put("Clip_tmp_00003.jpg.part");  // a rewrite a hard stop cut short
    put("Clip_00-00-02-000.jpg.part");
    // A directory with an image's extension must not be listed as an image.
    QDir(dir.path()).mkdir("sub.jpg");
    EXPECT_EQ(testing::file_names(list_temp_images(dir.path(), "Clip", "jpg")),
              "clip_TMP_00001.JPG Clip_tmp_99999.jpg Clip_tmp_100000.jpg");
    // Only FFmpeg's own lower-case "_tmp_" marks a temporary image here.
    EXPECT_EQ(testing::file_names(get_existing_final_files(dir.path(), "jpg")),
              "b_final.JPG Clip_00-00-01-000.jpg clip_TMP_00001.JPG");
    // Removal reaches further than the listing: it also deletes the partial rewrite of a temporary
    // image. Another video's temporary image and the partial file of a final name stay.
    remove_temp_images(dir.path(), "Clip", "jpg");
    EXPECT_TRUE(list_temp_images(dir.path(), "Clip", "jpg").isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("Clip_tmp_00003.jpg.part")));
    EXPECT_TRUE(QFile::exists(dir.filePath("Other_tmp_00001.jpg")));
    EXPECT_TRUE(QFile::exists(dir.filePath("Clip_00-00-02-000.jpg.part")));
}

TEST_F(Finalize, IntervalNamesWithBothPartsAndBypassOnOrOff) {
    options.set_flag(Opt::frame_number_names_var, true);
    const ImageTiming timing{90.5, {}, 5.0, 25.0};
    // Takes the name the second image will get, so that one of the three collides.
    put("Interview_00-01-35-500_f002388.png", "old");
    temps("Interview", 3);
    options.set_flag(Opt::bypass_existing_var, true);
    // With bypass on, the existing file stays as it is and is left out of the returned list. The
    // new image made for that name is deleted, so no temporary files remain.
    EXPECT_EQ(
        testing::file_names(finalize_filenames(
            final_naming(read_plan_choices(options), dir.path(), "Interview", "png"), timing)),
        "Interview_00-01-30-500_f002262.png Interview_00-01-40-500_f002512.png");
    EXPECT_EQ(content("Interview_00-01-35-500_f002388.png"), "old");
    EXPECT_TRUE(list_temp_images(dir.path(), "Interview", "png").isEmpty());

    // The first call used up the temporary images, so a second set is needed. Now all three names
    // exist already, and with bypass off the new images replace them.
    temps("Interview", 3);
    options.set_flag(Opt::bypass_existing_var, false);
    const auto records = finalize_filenames(
        final_naming(read_plan_choices(options), dir.path(), "Interview", "png"), timing);
    EXPECT_EQ(testing::file_names(records),
              "Interview_00-01-30-500_f002262.png Interview_00-01-35-500_f002388.png "
              "Interview_00-01-40-500_f002512.png");
    // The records carry the time and frame each name was made from.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].seconds, 95.5);
    EXPECT_EQ(records[1].frame_number, 2388);
    EXPECT_EQ(content("Interview_00-01-35-500_f002388.png"), "new 2");
}

TEST_F(Finalize, CollidingFrameNamesKeepTheLaterOrTheFirstImage) {
    options.set_flag(Opt::timecode_names_var, false);
    options.set_flag(Opt::frame_number_names_var, true);
    const ImageTiming timing{0, {}, 0.01, 25.0};
    temps("C", 5);
    // With bypass off a later image replaces an earlier one of the same name, so images 3 and 5
    // remain. The list still names each file once.
    EXPECT_EQ(testing::file_names(finalize_filenames(
                  final_naming(read_plan_choices(options), dir.path(), "C", "png"), timing)),
              "C_f000000.png C_f000001.png");
    EXPECT_EQ(content("C_f000000.png"), "new 3");
    EXPECT_EQ(content("C_f000001.png"), "new 5");

    QTemporaryDir second;
    // Gives the second half an empty folder. The used one now belongs to the local object and is
    // deleted when the test ends.
    dir.swap(second);
    options.set_flag(Opt::bypass_existing_var, true);
    temps("C", 5);
    EXPECT_EQ(testing::file_names(finalize_filenames(
                  final_naming(read_plan_choices(options), dir.path(), "C", "png"), timing)),
              "C_f000000.png C_f000001.png");
    // With bypass on the first image to take a name keeps it, even against others of the same run:
    // images 1 and 4.
    EXPECT_EQ(content("C_f000000.png"), "new 1");
    EXPECT_EQ(content("C_f000001.png"), "new 4");
}

TEST_F(Finalize, ARunWithoutImagesWaitsTheFullTimeAndReturnsNothing) {
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(
        finalize_filenames(final_naming(read_plan_choices(options), dir.path(), "None", "jpg"), {})
            .empty());
    // An empty folder is not accepted at once: the function keeps waiting for images for about
    // four seconds. The limit sits slightly below that to allow for timer tolerance.
    EXPECT_GE(clock.elapsed(), 3900);
}

TEST_F(Finalize, RenamesRetryWhileAFileIsHeldAndNeverReplaceInTheSecondPass) {
    const QString held = put("H_tmp_00001.jpg", "held");
    QElapsedTimer clock;
    clock.start();
    // Another program holds the file for half a second: access is denied until then.
    const FileMover held_for_a_while = [&clock](const QString& from, const QString& to) {
        return clock.elapsed() < 500 ? MoveResult{MoveOutcome::access_denied, "busy"}
                                     : move_file_no_replace(from, to);
    };
    // The retries have to last longer than the 500 ms for which the move is refused, or this
    // rename would fail.
    EXPECT_TRUE(safe_rename(held, dir.filePath("H_final.jpg"), 5, 0.2, held_for_a_while));
    EXPECT_EQ(content("H_final.jpg"), "held");
    // A missing source makes the rename return false and doesn't throw.
    EXPECT_FALSE(safe_rename(dir.filePath("gone.jpg"), dir.filePath("x.jpg")));

    // The first image stays locked through the first pass; in the second pass its index points
    // at the name the third image already took, which must survive.
    temps("S", 3, "jpg");
    std::map<QString, int> attempts;
    const FileMover first_locked = [&attempts](const QString& from, const QString& to) {
        // Five refusals use up the first pass, and the sixth attempt reaches the real move. The
        // count is kept per source path, so the other images are not delayed.
        if (QFileInfo(from).fileName() == "S_tmp_00001.jpg" && ++attempts[from] <= 5) {
            return MoveResult{MoveOutcome::access_denied, "busy"};
        }
        return move_file_no_replace(from, to);
    };
    // With no interval and 1 fps the names are one second apart. Images 2 and 3 take 1 s and 2 s.
    // In the second pass image 1 comes after two finished ones, so it counts as the third and aims
    // at 2 s, which is taken. It stays a temporary file, and no error is raised.
    const auto finals =
        finalize_filenames(final_naming(read_plan_choices(options), dir.path(), "S", "jpg"),
                           {0, {}, std::nullopt, 1.0}, first_locked);
    EXPECT_EQ(testing::file_names(finals), "S_00-00-01-000.jpg S_00-00-02-000.jpg");
    EXPECT_EQ(content("S_00-00-02-000.jpg"), "new 3");
    EXPECT_EQ(content("S_tmp_00001.jpg"), "new 1");

    // A file that stays locked through both passes fails the video in the system's words,
    // after the others got their names: never a silent count that misses it.
    QTemporaryDir second;
    dir.swap(second);
    temps("L", 2, "jpg");
    const FileMover always_locked = [](const QString& from, const QString& to) {
        if (QFileInfo(from).fileName() == "L_tmp_00002.jpg") {
            return MoveResult{MoveOutcome::access_denied, "Permission denied"};
        }
        return move_file_no_replace(from, to);
    };
    // Caught by hand because the exact message matters, not merely the type. FAIL ends the test if
    // nothing was thrown.
    try {
        finalize_filenames(final_naming(read_plan_choices(options), dir.path(), "L", "jpg"),
                           {0, {}, std::nullopt, 1.0}, always_locked);
        FAIL();
    } catch (const PipelineError& error) {
        EXPECT_EQ(
            error.message(),
            "Could not rename \"L_tmp_00002.jpg\" to \"L_00-00-01-000.jpg\": Permission denied");
    }
    EXPECT_EQ(content("L_00-00-00-000.jpg"), "new 1");
}

// The steps depend on each other: "a" must survive the refused move onto "b" so that it can then
// become "c", which the last case tries to move again.
TEST(NoReplaceMove, TellsTheOutcomesApart) {
    QTemporaryDir dir;
    for (const char* name : {"a", "b"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
    }
    EXPECT_EQ(move_file_no_replace(dir.filePath("a"), dir.filePath("b")).outcome,
              MoveOutcome::destination_exists);
    EXPECT_TRUE(QFile::exists(dir.filePath("a")));
    EXPECT_EQ(move_file_no_replace(dir.filePath("missing"), dir.filePath("c")).outcome,
              MoveOutcome::source_not_found);
    // A default MoveResult stands for success, with no reason text.
    EXPECT_EQ(move_file_no_replace(dir.filePath("a"), dir.filePath("c")), MoveResult{});
    // A name past the file system's limit fails in the system's own words, and the image
    // stays where it was. (Linux says ENAMETOOLONG; Wine, unlike Windows, says "File not found".)
    const MoveResult too_long =
        move_file_no_replace(dir.filePath("c"), dir.filePath(QString(300, 'n')));
    // The exact outcome differs between systems, so the test just rules out success and a name
    // clash, and asks for a reason.
    EXPECT_NE(too_long.outcome, MoveOutcome::moved);
    EXPECT_NE(too_long.outcome, MoveOutcome::destination_exists);
    EXPECT_FALSE(too_long.reason.isEmpty());
    EXPECT_TRUE(QFile::exists(dir.filePath("c")));
    EXPECT_FALSE(QFile::exists(dir.filePath("a")));
}

}  // namespace
}  // namespace vistrel
