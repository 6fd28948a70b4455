// Sources whose frames are not yet right pictures, through a video's whole run with the real
// FFmpeg: interlaced, anamorphic and HDR fixtures, each measured against what a player shows.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>

#include "batch/per_video.h"
#include "support/engine_fixture.h"
#include "support/qt_printers.h"
#include "support/tools.h"

namespace vistrel {
namespace {

class Corrections : public testing::EngineFixture {
  protected:
    void SetUp() override {
        options.set_flag(Opt::use_gpu_var, false);
        options.set_text(Opt::output_format_var, "png");
    }

    QString video(const QString& name, const QStringList& options_and_source) {
        const QString path = dir.filePath(name);
        testing::make_test_video(path, options_and_source);
        return path;
    }

    // The video's images in `mode`, every `interval` seconds in interval mode; its log lines.
    std::pair<std::vector<QImage>, QStringList> run(const QString& path, const QString& mode,
                                                    double interval = 1.0) {
        options.set_text(Opt::extract_mode_var, mode);
        BatchOutputNames names;
        const VideoResult result =
            run_one_video(context, options, path, {interval, 92, {}, {}}, {1, 1}, false, names);
        std::vector<QImage> images;
        for (const ImageRecord& record : result.records) {
            images.emplace_back(record.path);
        }
        QDir(result.output.output_dir).removeRecursively();
        return {images, logged()};
    }
};

// How much each row differs from the mean of its neighbours: interlaced motion ("combing")
// makes alternate rows disagree.
double combing(const QImage& image) {
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 1; y + 1 < gray.height(); ++y) {
        const uchar* above = gray.constScanLine(y - 1);
        const uchar* row = gray.constScanLine(y);
        const uchar* below = gray.constScanLine(y + 1);
        for (int x = 0; x < gray.width(); ++x) {
            sum += std::abs(2.0 * row[x] - above[x] - below[x]);
        }
    }
    return sum / ((gray.height() - 2.0) * gray.width());
}

TEST_F(Corrections, InterlacedFieldsAreWovenIntoWholeFrames) {
    // Upright stripes moving 400 pixels a second, drawn 50 times a second and woven two by two
    // into top-field-first frames; the same stripes drawn 25 times a second, progressive.
    const QString stripes = "geq=lum='if(lt(mod(X-T*400\\,80)\\,40)\\,235\\,16)':cb=128:cr=128";
    const QString interlaced =
        video("camcorder.mkv", {"-f", "lavfi", "-i", "color=black:s=320x240:r=50:d=4", "-vf",
                                stripes + ",tinterlace=mode=interleave_top", "-c:v", "mpeg4",
                                "-flags", "+ildct+ilme", "-q:v", "2", "-field_order", "tt"});
    const QString progressive =
        video("progressive.mkv", {"-f", "lavfi", "-i", "color=black:s=320x240:r=25:d=4", "-vf",
                                  stripes, "-c:v", "mpeg4", "-q:v", "2"});
    const auto [plain, plain_log] = run(progressive, "interval");
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_TRUE(plain_log.filter("interlaced").isEmpty());
    double reference = 0;
    for (const QImage& image : plain) {
        reference = std::max(reference, combing(image));
    }
    // The fault the fixture shows: a frame as it is stored.
    const QString raw = dir.filePath("raw.png");
    testing::make_test_video(raw, {"-ss", "1", "-i", interlaced, "-frames:v", "1"});
    EXPECT_GT(combing(QImage(raw)), reference + 10);

    for (const char* mode : {"interval", "every frame no duplicates", "scene cut detector"}) {
        const auto [images, log] = run(interlaced, mode);
        ASSERT_FALSE(images.empty()) << mode;
        EXPECT_EQ(log.filter("camcorder.mkv: interlaced (top field first): deinterlaced").size(), 1)
            << mode;
        for (const QImage& image : images) {
            EXPECT_LT(combing(image), reference + 2) << mode;
        }
    }
}

// The extent of the bright disc: its width and height.
QSize disc_size(const QImage& image) {
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return {right - left + 1, bottom - top + 1};
}

TEST_F(Corrections, AnamorphicPixelsAreSquaredOnEveryRoad) {
    // 352x288 stored, 16:11 pixels: a disc 200 pixels across on screen, 30 s with a keyframe
    // every second, so interval images are read by seeking.
    const QString anamorphic = video(
        "dv.mp4", {"-f", "lavfi", "-i", "color=black:s=352x288:r=5:d=30", "-vf",
                   "geq=lum='if(lt(hypot((X-W/2)*16/11\\,Y-H/2)\\,100)\\,235\\,16)':cb=128:cr=128,"
                   "setsar=16/11",
                   "-c:v", "mpeg4", "-g", "5", "-q:v", "2"});
    for (const char* mode : {"interval", "every frame no duplicates", "scene cut detector"}) {
        const auto [images, log] = run(anamorphic, mode, 5.0);
        ASSERT_FALSE(images.empty()) << mode;
        EXPECT_EQ(log.filter("dv.mp4: pixels 16:11: squared to 512x288").size(), 1) << mode;
        for (const QImage& image : images) {
            EXPECT_EQ(image.size(), QSize(512, 288)) << mode;
            const QSize disc = disc_size(image);
            EXPECT_NEAR(disc.width(), disc.height(), 4) << mode;
            EXPECT_NEAR(disc.height(), 200, 4) << mode;
        }
        if (QString(mode) == "interval") {
            EXPECT_EQ(log.filter("reading each image by seeking").size(), 1);
        }
    }
}

TEST_F(Corrections, AnamorphicPhoneVideoIsSquaredUpright) {
    // 480x360 stored with 4:3 pixels and turned a quarter on playback: a player shows it 9:16,
    // with a disc 200 pixels across on the 640-wide landscape picture.
    const QString stored =
        video("stored.mp4", {"-f", "lavfi", "-i", "color=black:s=480x360:r=5:d=2", "-vf",
                             "geq=lum='if(lt(hypot((X-W/2)*4/3\\,Y-H/2)\\,100)\\,235\\,16)':"
                             "cb=128:cr=128,setsar=4/3"});
    const QString phone =
        video("phone.mp4", {"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
    const auto [images, log] = run(phone, "interval", 1.0);
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(log.filter("phone.mp4: pixels 4:3: squared to 270x480").size(), 1);
    for (const QImage& image : images) {
        EXPECT_EQ(image.size(), QSize(270, 480));
        const QSize disc = disc_size(image);
        EXPECT_NEAR(disc.width(), disc.height(), 4);
        EXPECT_NEAR(disc.height(), 150, 4);
    }
}

struct LumaAndSaturation {
    double luma = 0;
    double saturation = 0;
};

LumaAndSaturation measure(const QImage& image) {
    LumaAndSaturation mean;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const double count = static_cast<double>(rgb.width()) * rgb.height();
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor colour(rgb.pixel(x, y));
            mean.luma +=
                (0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF()) /
                count;
            mean.saturation += colour.hslSaturationF() / count;
        }
    }
    return mean;
}

TEST_F(Corrections, HdrSourcesAreToneMappedToSdr) {
    const QStringList bars = {"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=2"};
    const LumaAndSaturation sdr = measure(
        run(video("sdr.mkv", bars + QStringList{"-c:v", "ffv1"}), "interval").first.front());
    struct Hdr {
        const char* name;
        const char* transfer;
    };
    for (const Hdr hdr : {Hdr{"PQ", "smpte2084"}, Hdr{"HLG", "arib-std-b67"}}) {
        const QString file = QStringLiteral("%1.mkv").arg(hdr.name);
        const QString path = video(
            file, bars + QStringList{"-vf",
                                     QStringLiteral("zscale=tin=bt709:min=bt709:pin=bt709:t=%1:"
                                                    "m=bt2020nc:p=bt2020:r=tv,format=yuv420p10le")
                                         .arg(hdr.transfer),
                                     "-c:v", "ffv1", "-color_trc", hdr.transfer, "-color_primaries",
                                     "bt2020", "-colorspace", "bt2020nc"});
        const auto [images, log] = run(path, "interval");
        ASSERT_EQ(images.size(), 2u) << hdr.name;
        EXPECT_EQ(
            log.filter(
                   QStringLiteral("%1: HDR (%2) source: tone-mapped to SDR").arg(file, hdr.name))
                .size(),
            1);
        // Written as it is stored, the bars lose two thirds of their colour (saturation 0.32
        // for PQ, 0.48 for HLG against 0.99) and a fifth of their brightness.
        const LumaAndSaturation mapped = measure(images.front());
        EXPECT_NEAR(mapped.luma, sdr.luma, 0.07) << hdr.name;
        EXPECT_NEAR(mapped.saturation, sdr.saturation, 0.15) << hdr.name;
    }
}

}  // namespace
}  // namespace vistrel
