/*
 * Checks the FFmpeg argument lists built from the options and a video's metadata, together with
 * the pure calculations behind them, by comparing text and numbers. The fixture's helpers turn
 * options, times and an optional frame rate into a plan, hand the plan to the command builder and
 * return the arguments, so a test changes an option and looks at what moves in the list. Options
 * and context are shared within a test and keep their last values, so the order of the steps
 * matters. The tests outside the fixture cover planning of picture corrections and counting of
 * interval images from plain values.
 */
#include "extract/extract_command.h"
#include "extract/interval_math.h"
#include "extract/video_planner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/errors.h"
#include "core/number_text.h"
#include "support/engine_fixture.h"
#include "support/qt_printers.h"

namespace vistrel {
namespace {

class ExtractCommand : public testing::EngineFixture {
  protected:
    // The third value lists the hardware accelerators this runtime offers. With "cuda" there,
    // asking for the GPU adds -hwaccel auto; a later test puts in a list that has the opposite
    // result.
    FFmpegRuntime runtime{{9, 0, 0}, "ffmpeg version 9.0", {"cuda"}, {}};
    // Commands only: an FFmpeg path as a user's would be, a runtime that offers a GPU.
    ExtractCommand() {
        context.ffmpeg_path = QString("/opt/ffmpeg9");
        context.ffprobe_path = std::nullopt;
        context.ffmpeg_runtime = runtime;
    }

    QString video(const QString& name) const { return dir.filePath(name); }

    // Builds the command as a batch of one video: the options are read anew at each call, so a
    // change made just before it takes effect, and a new names object means no earlier call has
    // claimed the output name. The metadata holds nothing but the frame rate, and leaving that out
    // stands for a video whose rate is unknown.
    ExtractionCommand command_for(const QString& name, std::optional<double> interval,
                                  std::optional<int> quality, bool gpu,
                                  std::optional<double> in_sec = std::nullopt,
                                  std::optional<double> out_sec = std::nullopt,
                                  std::optional<double> fps = std::nullopt) {
        BatchOutputNames names;
        const VideoPlan plan = make_video_plan(
            read_plan_choices(options), {interval, quality, in_sec, out_sec}, video(name),
            {std::nullopt, fps}, names.assign(output_place(options), video(name)));
        return build_ffmpeg_extract_command(context, plan, gpu);
    }

    // Drops the program path after checking it, so that callers compare arguments alone. The check
    // is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    QStringList args_after_exe(std::optional<double> interval, std::optional<int> quality, bool gpu,
                               std::optional<double> in_sec = std::nullopt,
                               std::optional<double> out_sec = std::nullopt,
                               std::optional<double> fps = std::nullopt) {
        const auto command =
            command_for("Holiday.mp4", interval, quality, gpu, in_sec, out_sec, fps);
        EXPECT_EQ(command.arguments().first(), "/opt/ffmpeg9");
        return command.arguments().mid(1);
    }
};

TEST_F(ExtractCommand, IntervalJpgWithGpuAsInTheReferenceExample) {
    // Without a known frame rate: the last frame at or before each time.
    const auto command = command_for("Holiday.mp4", 5.0, 92, true);
    const QString folder = dir.filePath("Holiday - extracted images");
    EXPECT_EQ(command.arguments().mid(1), QStringList({"-y",
                                                       "-hide_banner",
                                                       "-nostats",
                                                       "-loglevel",
                                                       "info",
                                                       "-stats_period",
                                                       "0.25",
                                                       "-progress",
                                                       "pipe:2",
                                                       "-hwaccel",
                                                       "auto",
                                                       "-i",
                                                       video("Holiday.mp4"),
                                                       "-map",
                                                       "0:v:0",
                                                       "-an",
                                                       "-sn",
                                                       "-dn",
                                                       "-fps_mode",
                                                       "passthrough",
                                                       "-vf",
                                                       "fps=fps=1/5.0:start_time=0:round=up",
                                                       "-pix_fmt",
                                                       "rgb24",
                                                       "-q:v",
                                                       "3",
                                                       "-threads",
                                                       "0",
                                                       "-start_number",
                                                       "1",
                                                       folder + "/Holiday_tmp_%05d.jpg"}));
    // The CPU retry is the same command without the hardware arguments.
    QStringList cpu = command.arguments();
    // removeAll takes out list entries equal to the whole word, so a longer argument that merely
    // contains "auto" would stay. What is left must match the CPU command entry for entry, order
    // included.
    cpu.removeAll("-hwaccel");
    cpu.removeAll("auto");
    EXPECT_EQ(command_for("Holiday.mp4", 5.0, 92, false).arguments(), cpu);
}

TEST_F(ExtractCommand, InOutBypassAndGpuCases) {
    const auto around = [](const QStringList& args, const QString& flag) {
        const auto at = args.indexOf(flag);
        return at < 0 ? QString("<none>") : args.value(at + 1);
    };
    // With In at 0 there is no earlier frame to seek to, so the seek stays at 0.0 rather than
    // going to -0.04. It must stand before -i, where FFmpeg takes it as a seek in the input
    // instead of decoding and discarding up to that point.
    auto args = args_after_exe(0.5, 92, true, 0.0, std::nullopt, 25.0);
    EXPECT_EQ(around(args, "-ss"), "0.0");
    EXPECT_LT(args.indexOf("-ss"), args.indexOf("-i"));
    EXPECT_TRUE(around(args, "-vf").startsWith("setpts='st(0,(T+0.0)*25.0);"));
    EXPECT_TRUE(around(args, "-vf").endsWith("',fps=fps=1/0.5:start_time=0"));
    EXPECT_EQ(around(args, "-frames:v"), "<none>");

    // Interval mode seeks one frame early, for the frame nearest In may lie before it, and
    // counts its images up to Out instead of cutting by duration.
    args = args_after_exe(5.0, 92, false, 10.0, 12.5, 25.0);
    // One frame at 25 fps lasts 0.04 s, so 10.0 becomes 9.96. Of the times 10, 15, ... only 10
    // lies before Out at 12.5, hence a single image.
    EXPECT_EQ(around(args, "-ss"), "9.96");
    EXPECT_EQ(around(args, "-t"), "<none>");
    EXPECT_EQ(around(args, "-frames:v"), "1");
    args = args_after_exe(5.0, 92, false, 10.0, 12.5);  // no rate: In itself
    EXPECT_EQ(around(args, "-ss"), "10.0");
    // Without In the times start at 0: 0, 5, 10, 15, 20 and 25 make six, and 30 itself is not
    // before Out. Neither a seek nor an end time is written, as the count alone ends the run.
    args = args_after_exe(5.0, 92, false, std::nullopt, 30.0, 25.0);
    EXPECT_EQ(around(args, "-frames:v"), "6");
    EXPECT_EQ(around(args, "-ss"), "<none>");
    EXPECT_EQ(around(args, "-to"), "<none>");

    // The other modes have no image count to stop at, so Out becomes a duration from In, 12.5 -
    // 10.0 = 2.5, and the seek goes to In itself even though the rate is known.
    options.set_text(Opt::extract_mode_var, "scene cut detector");
    args = args_after_exe(std::nullopt, 92, false, 10.0, 12.5, 25.0);
    EXPECT_EQ(around(args, "-ss"), "10.0");
    EXPECT_EQ(around(args, "-t"), "2.5");
    args = args_after_exe(std::nullopt, 92, false, 10.1, 12.3);
    // 12.3 - 10.1 is not exactly 2.2 in doubles. The difference is written with all the digits
    // needed to read the same double back, not rounded for show.
    EXPECT_EQ(around(args, "-t"), "2.200000000000001");
    args = args_after_exe(std::nullopt, 92, false, std::nullopt, 30.0);
    // With no In there is no seek to measure a duration from, so Out is passed as an end position
    // with -to.
    EXPECT_EQ(around(args, "-to"), "30.0");
    EXPECT_EQ(around(args, "-frames:v"), "<none>");
    // Back to interval mode, since the checks below pass an interval and the option would
    // otherwise still select scene cuts.
    options.set_text(Opt::extract_mode_var, "interval");

    options.set_flag(Opt::bypass_existing_var, true);
    EXPECT_FALSE(args_after_exe(5.0, 92, false).contains("-y"));

    // A runtime offering just "vdpau" gets no hardware arguments even when the GPU is asked for,
    // so both commands are equal.
    context.ffmpeg_runtime = FFmpegRuntime{{9, 0, 0}, "x", {"vdpau"}, {}};
    EXPECT_EQ(args_after_exe(5.0, 92, true), args_after_exe(5.0, 92, false));
}

TEST_F(ExtractCommand, ModesAndFormats) {
    options.set_text(Opt::extract_mode_var, "scene cut detector");
    // The capitals and the trailing space are deliberate: the threshold name must still be
    // recognised and give 0.06.
    options.set_text(Opt::scene_threshold_var, "Very High ");
    auto args = args_after_exe({}, 92, false);
    EXPECT_EQ(args.indexOf("-fps_mode") + 2, args.indexOf("-vf"));
    // The two terms are added and a frame passes when the sum is not zero. The first frame has no
    // predecessor to differ from, so eq(n,0) lets it through. showinfo comes after select and
    // therefore reports the kept frames alone, one line for each image.
    EXPECT_EQ(args.value(args.indexOf("-vf") + 1), "select='eq(n,0)+gt(scene,0.06)',showinfo");

    for (const char* every_frame : {"every frame no duplicates", "Every Frame No Duplicates"}) {
        options.set_text(Opt::extract_mode_var, every_frame);
        args = args_after_exe({}, 92, false);
        EXPECT_EQ(args.value(args.indexOf("-fps_mode") + 1), "vfr") << every_frame;
        EXPECT_EQ(args.value(args.indexOf("-vf") + 1), "mpdecimate,showinfo") << every_frame;
    }
    EXPECT_TRUE(collects_frame_times(ExtractMode::scene_cut));
    EXPECT_TRUE(collects_frame_times(ExtractMode::every_frame));
    EXPECT_FALSE(collects_frame_times(ExtractMode::interval));

    options.set_text(Opt::extract_mode_var, "interval");
    // Each row holds the arguments expected between the filter and the common ending. Quality is
    // 50 for all of them, yet only the JPG row depends on it, with 16 against 3 at 92. The mixed
    // case of "JPG" also shows that the file extension is lowered.
    const std::pair<const char*, QStringList> formats[] = {
        {"JPG", {"-pix_fmt", "rgb24", "-q:v", "16"}},
        {"png", {"-pix_fmt", "rgb24", "-compression_level", "6"}},
        {"exr", {"-pix_fmt", "gbrpf32le"}},
        {"dpx", {"-pix_fmt", "rgb24"}},
        {"tiff", {}},
    };
    for (const auto& [format, expected] : formats) {
        options.set_text(Opt::output_format_var, format);
        const auto command = command_for("Holiday.mp4", 5.0, 50, false);
        const QStringList args = command.arguments();
        const QStringList tail = args.mid(args.indexOf("-vf") + 2);
        const QStringList ending = {"-threads", "0", "-start_number", "1",
                                    dir.filePath("Holiday - extracted images/Holiday_tmp_%05d.") +
                                        QString(format).toLower()};
        EXPECT_EQ(tail, expected + ending) << format;
    }
    options.set_text(Opt::output_format_var, "jpg");
    EXPECT_TRUE(args_after_exe(5.0, std::nullopt, false).contains("3"));  // 92 % by default
    // A quality of 0 counts as not set and gives the same command as 92.
    EXPECT_EQ(args_after_exe(5.0, 0, false), args_after_exe(5.0, 92, false));
}

TEST_F(ExtractCommand, CorrectionsAndTheSeekLeadReachEveryModeAndRoad) {
    // Interlaced with wide pixels, in an MP4 whose keyframes are shown 0.2 s after decoding.
    VideoProbe metadata{std::nullopt, 25.0, 720, 576, "bt709", "tt", "64:45"};
    metadata.keyframes = {"mov,mp4,m4a,3gp,3g2,mj2", {0.0}, {0.0}, 0.0, 0.2};
    // Passing nullopt says that the runtime's filters are not known. The deinterlacer is planned
    // all the same; the next test passes a real set, where a filter not in it is left out.
    const SourceFilters corrections = plan_source_corrections(metadata, std::nullopt).filters;
    ASSERT_EQ(corrections.before_picking, "bwdif=mode=send_frame:parity=auto:deint=all,");
    ASSERT_EQ(corrections.after_picking, ",scale=1024:576,setsar=1");
    // Returns the seek position and the filter text for one mode. The last braces give the image
    // from which the command starts, so 0 is the whole run and 3 a run that begins with a later
    // image.
    const auto filter_of = [&](const QString& mode, bool gpu, long long first_image) {
        options.set_text(Opt::extract_mode_var, mode);
        BatchOutputNames names;
        const VideoPlan plan = make_video_plan(
            read_plan_choices(options), {2.0, 92, 10.0, std::nullopt}, video("clip.mp4"), metadata,
            names.assign(output_place(options), video("clip.mp4")));
        const QStringList args =
            build_ffmpeg_extract_command(context, plan, gpu, {first_image}).arguments();
        EXPECT_EQ(args.contains("-hwaccel"), gpu);
        return std::pair(args.at(args.indexOf("-ss") + 1), args.at(args.indexOf("-vf") + 1));
    };
    for (const bool gpu : {false, true}) {
        // Interval mode counts its frames from the seek: a frame before In, less the lead.
        const QString aimed = QString::fromStdString(shortest_double_text(10.0 - 1 / 25.0 - 0.2));
        // The expected seek is 10 - 0.04 - 0.2, about 9.76. It is calculated and printed as a
        // double here, since the sum need not come out as exactly that decimal.
        const auto [seek, filter] = filter_of("interval", gpu, 0);
        EXPECT_EQ(seek, aimed);
        EXPECT_TRUE(filter.startsWith(corrections.before_picking + "setpts="))
            << filter.toStdString();
        // After an input seek FFmpeg counts timestamps from near zero. Adding the seek back before
        // multiplying by the rate turns T into a frame position in the source, so this number must
        // equal the -ss value or every pick would shift.
        EXPECT_TRUE(filter.contains("st(0,(T+" + aimed + ")*25")) << filter.toStdString();
        EXPECT_TRUE(filter.endsWith(corrections.after_picking)) << filter.toStdString();
        // A part of the images (the seeking road's runs) the same way.
        EXPECT_TRUE(filter_of("interval", gpu, 3).second.endsWith(corrections.after_picking));
        // The other modes drop what lies before In, and count their times from it.
        for (const char* mode : {"every frame no duplicates", "scene cut detector"}) {
            const auto [other_seek, other_filter] = filter_of(mode, gpu, 0);
            // These modes take off the 0.2 s lead but no extra frame. The filter then trims the
            // same 0.2 s and moves the timestamps back by it, so that time 0 is In. Seek, trim and
            // shift have to change together.
            EXPECT_EQ(other_seek, "9.8");
            EXPECT_TRUE(other_filter.startsWith(corrections.before_picking +
                                                "trim=start=0.2,setpts=PTS-0.2/TB,"))
                << other_filter.toStdString();
            EXPECT_TRUE(other_filter.endsWith("showinfo" + corrections.after_picking))
                << other_filter.toStdString();
        }
    }
}

TEST(SourceCorrections, EachIsPlannedOnlyForTheSourcesThatNeedIt) {
    VideoProbe plain;
    plain.width = 1920;
    plain.height = 1080;
    plain.color_transfer = "bt709";
    plain.field_order = "progressive";
    plain.sample_aspect_ratio = "1:1";
    // Names the filters the runtime has. With all of them present, an ordinary progressive SDR
    // video with square pixels must still get no filter and no log line.
    const std::set<QString> all = {"bwdif", "zscale", "tonemap"};
    EXPECT_EQ(plan_source_corrections(plain, all).filters, SourceFilters{});
    EXPECT_TRUE(plan_source_corrections(plain, all).log_lines.isEmpty());

    VideoProbe camcorder = plain;
    camcorder.width = 704;
    camcorder.height = 576;
    camcorder.field_order = "tb";
    camcorder.sample_aspect_ratio = "16:11";
    camcorder.color_transfer = "smpte2084";
    const SourceCorrections planned = plan_source_corrections(camcorder, all);
    EXPECT_EQ(planned.filters.before_picking, "bwdif=mode=send_frame:parity=auto:deint=all,");
    // 704 x 16 / 11 = 1024, and the height stays 576. Squaring the pixels comes first in the chain
    // and tone mapping follows it.
    EXPECT_TRUE(planned.filters.after_picking.startsWith(",scale=1024:576,setsar=1,zscale="));
    EXPECT_EQ(planned.log_lines, QStringList({"interlaced (bottom field first): deinterlaced",
                                              "pixels 16:11: squared to 1024x576",
                                              "HDR (PQ) source: tone-mapped to SDR"}));

    // Without the filters the picture goes as it is, and the log says why.
    camcorder.color_transfer = "arib-std-b67";
    const SourceCorrections lacking =
        plan_source_corrections(camcorder, std::set<QString>{"zscale"});
    // Tone mapping is dropped as a whole when one of its filters is lacking: zscale is there, but
    // no part of the chain remains. Squaring goes ahead although "scale" is not in the set.
    EXPECT_EQ(lacking.filters, (SourceFilters{"", ",scale=1024:576,setsar=1"}));
    EXPECT_EQ(lacking.log_lines,
              QStringList({"interlaced (bottom field first): not deinterlaced, this FFmpeg has "
                           "no bwdif filter",
                           "pixels 16:11: squared to 1024x576",
                           "HDR (HLG) source: not tone-mapped, this FFmpeg has no tonemap "
                           "filter"}));

    // Square pixels however written; widths rounded to even.
    for (const char* square : {"1:1", "0:1", "N/A", "", "5:5", "x:2"}) {
        // No value means there is nothing to rescale. That covers ratios equal to one (5:5),
        // unknown ones (0:1, N/A, empty) and text that is not a ratio (x:2).
        camcorder.sample_aspect_ratio = square;
        EXPECT_FALSE(square_pixel_size(camcorder).has_value()) << square;
    }
    camcorder.sample_aspect_ratio = "10:11";
    EXPECT_EQ(square_pixel_size(camcorder), QSize(640, 576));
    camcorder.width = 720;
    camcorder.sample_aspect_ratio = "64:45";
    EXPECT_EQ(square_pixel_size(camcorder), QSize(1024, 576));
}

TEST(IntervalImageCount, CountsTheTimesBeforeOut) {
    // The times are start + k x interval, and those strictly before Out count. For 0.1, 0.1, 0.4
    // they are 0.1, 0.2 and 0.3; the double 0.4 - 0.1 lies a little above 0.3, so merely dividing
    // and rounding up would give 4. Out equal to the start gives 0.
    const struct {
        double interval, start, out;
        long long count;
    } cases[] = {
        {5, 0, 30, 6},
        {5, 0, 30.000001, 7},
        {5, 0.5, 10.6, 3},
        {0.1, 0, 0.3, 3},
        {0.1, 0.1, 0.4, 3},
        {2.5, 1, 1, 0},
        {1, 0, 0.5, 1},
        {1, 0, 1e30, 1'000'000'000'000'000},  // an Out past any video: capped, no overflow
    };
    for (const auto& c : cases) {
        EXPECT_EQ(interval_image_count(c.interval, c.start, c.out), c.count)
            << c.interval << " " << c.start << " " << c.out;
    }
}

// FFmpeg reads the output path as a number pattern, where %% stands for one percent sign. The
// whole path is a pattern, so the folder's sign is doubled too, while the %05d that numbers the
// images stays single.
TEST_F(ExtractCommand, ThePercentSignReachesFFmpegDoubled) {
    const auto command = command_for("100% real.mp4", 5.0, 92, false);
    EXPECT_EQ(command.arguments().last(),
              dir.filePath("100%% real - extracted images/100%% real_tmp_%05d.jpg"));
}

}  // namespace
}  // namespace vistrel
