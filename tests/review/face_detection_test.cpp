#include "review/face_detection.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>

#include "review/review_video.h"
#include "support/qt_printers.h"
#include "support/tools.h"

namespace vistrel {
namespace {

QString fixture(const char* name) {
    return QDir(QStringLiteral(VISTREL_FACE_FIXTURES)).filePath(QLatin1String(name));
}

TEST(FaceEstimate, SamplingTrimmingAndThePrimaryFace) {
    const auto positions = [](int count) {
        std::vector<int> one_based;
        for (const int p : face_sample_positions(count)) {
            one_based.push_back(p + 1);
        }
        return one_based;
    };
    EXPECT_EQ(positions(3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(positions(13), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(positions(30), (std::vector<int>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23}));
    EXPECT_EQ(positions(100), (std::vector<int>{1, 9, 17, 25, 33, 41, 49, 57, 65, 73, 81, 89}));

    // A detector seam: image "i" has one face centred at the listed x, or none.
    const auto estimate = [](const std::vector<std::optional<double>>& centres) {
        QStringList images;
        std::map<QString, std::optional<double>> by_image;
        for (std::size_t i = 0; i < centres.size(); ++i) {
            images << QString::number(i);
            by_image[images.last()] = centres[i];
        }
        return estimate_face_crop_center_x(images, [&by_image](const QString& image) {
            const auto centre = by_image.at(image);
            return centre ? std::vector<FaceRect>{{static_cast<int>(*centre) - 50, 0, 100, 100}}
                          : std::vector<FaceRect>{};
        });
    };
    EXPECT_EQ(estimate({100, 400, 700}), 400.0);             // three: the plain mean
    EXPECT_EQ(estimate({100, 400, 420, 1500}), 410.0);       // four: the middle two
    EXPECT_EQ(estimate({100, 400, 410, 420, 1500}), 410.0);  // five: the middle three
    EXPECT_EQ(estimate({1, 2, 3, 400, 410, 420, 500, 600, 1000, 2000}), 2333.0 / 6);  // two off
    EXPECT_EQ(estimate({std::nullopt, 300, std::nullopt}), 300.0);  // no face is skipped, not 0
    EXPECT_EQ(estimate({std::nullopt}), std::nullopt);
    EXPECT_EQ(estimate({}), std::nullopt);

    EXPECT_EQ(select_primary_face({{0, 0, 10, 10}, {5, 5, 20, 5}, {9, 9, 10, 10}}),
              (FaceRect{0, 0, 10, 10}));  // equal areas: the first
    EXPECT_EQ(select_primary_face({}), std::nullopt);
}

TEST(FaceCrop, OffsetsForA1920By1080Source) {
    EXPECT_EQ(face_crop_x_text({1920, 1080}, 960), "1166.67");
    EXPECT_EQ(face_crop_x_text({1920, 1080}, 100), "0.00");
    EXPECT_EQ(face_crop_x_text({1920, 1080}, 1900), "2333.33");
    EXPECT_EQ(face_crop_x_text({1080, 1920}, 540), "0.00");
}

TEST(FaceDetection, RealPortraitsAndTheirVariants) {
    if (!opencv_available()) {
        GTEST_SKIP() << "this build has no OpenCV";
    }
    QTemporaryDir dir;
    const QString app_dir = QCoreApplication::applicationDirPath();
    const auto faces = [&app_dir](const QString& image) {
        return detect_faces_in_image(image, app_dir);
    };
    const auto astronaut = faces(fixture("astronaut.png"));
    ASSERT_EQ(astronaut.size(), 1u);
    const double centre = astronaut[0].x + astronaut[0].w / 2.0;
    EXPECT_NEAR(centre / 512.0, 0.44, 0.03);
    EXPECT_EQ(faces(fixture("grace_hopper.jpg")).size(), 1u);
    EXPECT_TRUE(faces(fixture("chelsea.png")).empty());
    EXPECT_TRUE(faces(dir.filePath("missing.png")).empty());

    // Two portraits side by side: two faces. Shrunk to a fifth: a face under 60 pixels, none.
    const QImage portrait(fixture("astronaut.png"));
    QImage pair(portrait.width() * 2, portrait.height(), QImage::Format_RGB32);
    QPainter painter(&pair);
    painter.drawImage(0, 0, portrait);
    painter.drawImage(portrait.width(), 0, portrait);
    painter.end();
    ASSERT_TRUE(pair.save(dir.filePath("pair.png")));
    EXPECT_EQ(faces(dir.filePath("pair.png")).size(), 2u);
    ASSERT_TRUE(portrait.scaledToWidth(portrait.width() / 5).save(dir.filePath("small.png")));
    EXPECT_TRUE(faces(dir.filePath("small.png")).empty());

    // OpenCV's own folder holds the cascade here (opencv-data); a Windows build has no such
    // folder and ships the cascade beside the program, where its test programs have it too.
    const auto cascade = get_haar_cascade_path(app_dir);
    ASSERT_TRUE(cascade.has_value());
    EXPECT_TRUE(cascade->endsWith("/haarcascade_frontalface_alt2.xml"));

    // Scaled by FFmpeg into a 1920 x 1080 frame, as video shows them: the astronaut's face
    // alone, 205 pixels wide, and nothing on the cat, where the default cascade found two
    // "faces" and the crop followed the larger.
    const auto framed = [&](const char* name) {
        const QString path = dir.filePath(QStringLiteral("framed_%1.jpg").arg(name));
        testing::make_test_video(path, {"-i", fixture(name), "-vf",
                                        "scale=-2:1080,pad=1920:1080:100:0", "-frames:v", "1"});
        return faces(path);
    };
    const auto astronaut_framed = framed("astronaut.png");
    ASSERT_EQ(astronaut_framed.size(), 1u);
    EXPECT_NEAR(astronaut_framed[0].x + astronaut_framed[0].w / 2.0, 100 + 0.44 * 1080, 40);
    EXPECT_TRUE(framed("chelsea.png").empty());
}

TEST(FaceDetection, AVerticalReviewVideoFollowsAFaceOffCentre) {
    if (!opencv_available()) {
        GTEST_SKIP() << "this build has no OpenCV";
    }
    QTemporaryDir dir;
    // The portrait at the left of a 1920 x 1080 frame: its face is near x = 225.
    QImage frame(1920, 1080, QImage::Format_RGB32);
    frame.fill(Qt::darkGray);
    QPainter painter(&frame);
    painter.drawImage(0, 284, QImage(fixture("astronaut.png")));
    painter.end();
    QStringList images;
    for (int i = 0; i < 2; ++i) {
        images << dir.filePath(QStringLiteral("clip_%1.jpg").arg(i));
        ASSERT_TRUE(frame.save(images.last(), "jpeg", 92));
    }
    OptionStore options;
    options.set_text(Opt::review_video_width_var, "vertical 1080x1920 autocrop");
    options.set_text(Opt::review_video_crop_mode_var, "face detect");
    EngineEventQueue events;
    const auto [filter, label] = build_vertical_review_filter(
        review_crop_mode(options), events, images, [](const QString& image) {
            return detect_faces_in_image(image, QCoreApplication::applicationDirPath());
        });
    EXPECT_EQ(label, "vertical_facecrop");
    const QString crop_x = filter.section(':', -2, -2);
    EXPECT_NEAR(crop_x.toDouble(), 0.0, 1.0) << filter.toStdString();  // held at the left edge
    EXPECT_TRUE(events.take_all().empty());

    RunControl control;
    const QString video = generate_review_video(
        review_video_choices(options), events, control, testing::ffmpeg9_wrapper(),
        FFmpegRuntime{{9, 0, 0}, "x", {}, {"libx265"}}, dir.filePath("clip.mp4"), "clip", images,
        QCoreApplication::applicationDirPath());
    EXPECT_EQ(video, dir.filePath("clip_review_h265_vertical_facecrop_8fps.mp4"));
    // The log names the cascade file the crop followed.
    QStringList logged;
    for (const EngineEvent& event : events.take_all()) {
        if (const auto* log = std::get_if<LogEvent>(&event)) {
            logged << log->text;
        }
    }
    EXPECT_EQ(logged
                  .filter(QRegularExpression("^Face detection with .*haarcascade_frontalface_"
                                             "alt2\\.xml$"))
                  .size(),
              1)
        << logged.join('\n').toStdString();
}

}  // namespace
}  // namespace vistrel
