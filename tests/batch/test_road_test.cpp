// A road of the test's own, registered only here: what it knows of each image (one manifest
// column, one XMP field, a log line) reaches the manifest, the image's origin and reuse, with
// nothing outside this file knowing the road.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <memory>

#include "batch/per_video.h"
#include "extract/roads/roads.h"
#include "support/engine_fixture.h"
#include "support/qt_printers.h"
#include "support/tools.h"

#ifdef _WIN32
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop
#endif

namespace vistrel {
namespace {

// The plain road's one run over the span, each interval image labelled by its place.
class LabelledRoad final : public RoadSteps {
  public:
    explicit LabelledRoad(const RoadAttempt& attempt) : on_(attempt) {}

    std::optional<RoadRun> next_run() override {
        if (handed_out_) {
            return std::nullopt;
        }
        handed_out_ = true;
        RoadRun run{build_ffmpeg_extract_command(on_.context, on_.plan, on_.use_gpu)};
        run.clocked = true;
        return run;
    }

    ImageTiming timing() const override {
        std::vector<ImageNotes> notes;
        for (long long n = 1; n <= *on_.plan.image_count; ++n) {
            notes.push_back({{"label", QStringLiteral("take %1").arg(n), "Label",
                              QStringLiteral("take %1 of %2").arg(n).arg(*on_.plan.image_count)}});
        }
        return on_.plan.image_timing({}, std::move(notes));
    }

    QString summary() const override {
        return QStringLiteral("%1 images labelled").arg(*on_.plan.image_count);
    }

  private:
    RoadAttempt on_;
    bool handed_out_ = false;
};

// The label Vistrel's XMP namespace holds in an image, as an independent reader sees it
// (ExifTool; Exiv2 itself under Windows, which has no ExifTool).
QString xmp_label(const QString& path) {
#ifndef _WIN32
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), {"-s3", "-XMP-vistrel:Label", path});
    EXPECT_TRUE(exiftool.waitForFinished(120'000));
    return QString::fromUtf8(exiftool.readAllStandardOutput()).trimmed();
#else
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()),
                                           static_cast<long>(bytes.size()));
    image->readMetadata();
    for (const Exiv2::Xmpdatum& datum : image->xmpData()) {
        if (datum.groupName() == "vistrel" && datum.tagName() == "Label") {
            return QString::fromStdString(datum.toString());
        }
    }
    return {};
#endif
}

QByteArray bytes_of(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

class TestRoad : public testing::EngineFixture {
  protected:
    void SetUp() override {
        options.set_flag(Opt::use_gpu_var, false);
        options.set_flag(Opt::image_metadata_var, true);
    }

    // The video through the whole per-video driver, its images made by the labelled road.
    VideoResult run(const QString& video) {
        BatchOutputNames names;
        return run_one_video(context, options, video, {1.0, 92, {}, {}}, {1, 1}, true, names,
                             [this](const VideoPlan&) {
                                 return [this](const RoadAttempt& attempt) {
                                     ++attempts;
                                     return std::make_unique<LabelledRoad>(attempt);
                                 };
                             });
    }

    int attempts = 0;
};

TEST_F(TestRoad, WhatItKnowsReachesTheManifestTheOriginAndReuse) {
    const QString video = dir.filePath("clip.mp4");
    testing::make_test_video(video, {"-f", "lavfi", "-i", "testsrc=duration=3:size=64x48:rate=25",
                                     "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    const VideoResult made = run(video);
    ASSERT_EQ(made.end, VideoEnd::extracted);
    EXPECT_EQ(attempts, 1);
    ASSERT_EQ(made.records.size(), 3u);
    EXPECT_TRUE(logged().contains("clip.mp4: 3 images labelled"));
    for (std::size_t i = 0; i < made.records.size(); ++i) {
        const QString taken = QStringLiteral("take %1").arg(i + 1);
        EXPECT_EQ(note_of(made.records[i].notes, "label"), taken);
        EXPECT_EQ(xmp_label(made.records[i].path), taken + " of 3");
    }
    ASSERT_TRUE(made.review.manifest);
    const QByteArray manifest = bytes_of(*made.review.manifest);
    const QList<QByteArray> rows = manifest.split('\n');
    ASSERT_GE(rows.size(), 4);
    EXPECT_TRUE(rows[0].trimmed().endsWith(",label")) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].trimmed().endsWith(",take 1")) << rows[1].toStdString();
    EXPECT_TRUE(rows[3].trimmed().endsWith(",take 3")) << rows[3].toStdString();

    // Kept and reused: no road runs, and the manifest written again holds the same labels.
    options.set_flag(Opt::bypass_existing_var, true);
    const VideoResult reused = run(video);
    EXPECT_EQ(reused.end, VideoEnd::reused);
    EXPECT_EQ(attempts, 1);
    ASSERT_EQ(reused.records.size(), made.records.size());
    for (std::size_t i = 0; i < made.records.size(); ++i) {
        EXPECT_EQ(reused.records[i].path, made.records[i].path);
        EXPECT_EQ(reused.records[i].seconds, made.records[i].seconds);
        EXPECT_EQ(note_of(reused.records[i].notes, "label"), QStringLiteral("take %1").arg(i + 1));
    }
    ASSERT_TRUE(reused.review.manifest);
    EXPECT_EQ(bytes_of(*reused.review.manifest), manifest);
}

}  // namespace
}  // namespace vistrel
