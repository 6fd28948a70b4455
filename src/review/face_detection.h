// Frontal faces in a video's final images, for the face-following vertical review crop. OpenCV
// is optional: a build without it finds no faces.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace vistrel {

struct FaceRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    bool operator==(const FaceRect&) const = default;
};

// Whether this build has OpenCV.
bool opencv_available();

// "haarcascade_frontalface_default.xml" in OpenCV's cascade folder, else in `app_dir`.
std::optional<QString> get_haar_cascade_path(const QString& app_dir);

// Faces of at least 60 x 60 pixels (scale 1.1, 5 neighbours), in OpenCV's order. No cascade, a
// cascade that does not load or an unreadable image give none. Throws PipelineError with
// OpenCV's words for an error inside its conversion or detection.
std::vector<FaceRect> detect_faces_in_image(const QString& image, const QString& app_dir);

// The largest face; the first of equal ones.
std::optional<FaceRect> select_primary_face(const std::vector<FaceRect>& faces);

// The 0-based positions examined among `count` images: all up to 12, else every (count / 12)th,
// the first 12 of them.
std::vector<int> face_sample_positions(int count);

using FaceDetector = std::function<std::vector<FaceRect>(const QString& image)>;
// The mean horizontal centre of the sampled images' primary faces, the extremes trimmed
// (one at each end from 4 centres, two from 10); nothing without a face.
std::optional<double> estimate_face_crop_center_x(const QStringList& images,
                                                  const FaceDetector& detect);

// An image's size as OpenCV reads it (EXR and DPX too); nothing when it cannot.
std::optional<QSize> face_image_size(const QString& image);

}  // namespace vistrel
