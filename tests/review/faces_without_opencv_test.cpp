// The face detection of a build without OpenCV: it compiles, runs and finds no faces.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "review/face_detection.h"

namespace vistrel {
namespace {

TEST(FacesWithoutOpenCV, FindNothingAndNeverFail) {
    EXPECT_FALSE(opencv_available());
    QTemporaryDir dir;
    // The file is created and closed without any content, so the calls below run against a folder
    // that holds a file but no cascade data.
    QFile cascade(dir.filePath("haarcascade_frontalface_default.xml"));
    ASSERT_TRUE(cascade.open(QIODevice::WriteOnly));
    cascade.close();
    EXPECT_EQ(get_haar_cascade_path(dir.path()), std::nullopt);
    // The OpenCV build finds one face in this same portrait, so the empty list comes from the
    // build and not from the picture.
    EXPECT_TRUE(
        detect_faces_in_image(QStringLiteral(VISTREL_FACE_FIXTURES "/astronaut.png"), dir.path())
            .empty());
    EXPECT_EQ(face_image_size(QStringLiteral(VISTREL_FACE_FIXTURES "/astronaut.png")),
              std::nullopt);
    // The detector returns an empty list for the image, which leaves no centre to average, so the
    // estimate is nullopt rather than 0.
    EXPECT_EQ(estimate_face_crop_center_x({QStringLiteral(VISTREL_FACE_FIXTURES "/astronaut.png")},
                                          [&dir](const QString& image) {
                                              return detect_faces_in_image(image, dir.path());
                                          }),
              std::nullopt);
}

}  // namespace
}  // namespace vistrel
