// Face detection, with OpenCV when the build has it.
#include "review/face_detection.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <numeric>

#include "core/errors.h"

#ifdef VISTREL_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#endif

namespace vistrel {

namespace {

// The "alt2" frontal-face cascade of OpenCV's own set: on portraits placed in 1920 x 1080 frames
// and on frames of real footage it finds the faces the default cascade finds, without the
// default's false faces on clothing (larger than the real face, so they won the crop) and on
// animals (which kept "no usable face" from ever being said).
const QString CASCADE_FILE = QStringLiteral("haarcascade_frontalface_alt2.xml");

#ifdef VISTREL_HAVE_OPENCV
// OpenCV's own cascade folder: where this OpenCV was installed, or the system's (none in a
// Windows build, which has the cascade beside the program).
std::optional<QString> opencv_cascade_folder() {
    for (const QString& folder :
         QStringLiteral(VISTREL_OPENCV_CASCADE_DIRS).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        if (QFile::exists(QDir(folder).filePath(CASCADE_FILE))) {
            return folder;
        }
    }
    return std::nullopt;
}

cv::Mat read_colour(const QString& image) {
    // Qt decodes the images, so OpenCV's codec library, which brings a hundred more libraries
    // to load at every start, is not needed; any path the system takes reads too.
    QImage decoded(image);
    if (decoded.isNull()) {
        return {};
    }
    decoded = decoded.convertToFormat(QImage::Format_BGR888);
    return cv::Mat(decoded.height(), decoded.width(), CV_8UC3,
                   const_cast<uchar*>(decoded.constBits()),
                   static_cast<std::size_t>(decoded.bytesPerLine()))
        .clone();
}
#endif

}  // namespace

bool opencv_available() {
#ifdef VISTREL_HAVE_OPENCV
    return true;
#else
    return false;
#endif
}

std::optional<QString> get_haar_cascade_path(const QString& app_dir) {
    if (!opencv_available()) {
        return std::nullopt;
    }
#ifdef VISTREL_HAVE_OPENCV
    if (const auto folder = opencv_cascade_folder()) {
        return QDir(*folder).filePath(CASCADE_FILE);
    }
#endif
    if (!app_dir.isEmpty() && QFile::exists(QDir(app_dir).filePath(CASCADE_FILE))) {
        return QDir(app_dir).filePath(CASCADE_FILE);
    }
    return std::nullopt;
}

std::vector<FaceRect> detect_faces_in_image([[maybe_unused]] const QString& image,
                                            const QString& app_dir) {
    const auto cascade_path = get_haar_cascade_path(app_dir);
    if (!cascade_path) {
        return {};
    }
    std::vector<FaceRect> faces;
#ifdef VISTREL_HAVE_OPENCV
    try {
        cv::CascadeClassifier cascade;
        if (!cascade.load(QFile::encodeName(*cascade_path).toStdString()) || cascade.empty()) {
            return {};
        }
        const cv::Mat colour = read_colour(image);
        if (colour.empty()) {
            return {};
        }
        cv::Mat grey;
        cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
        std::vector<cv::Rect> found;
        cascade.detectMultiScale(grey, found, 1.1, 5, 0, cv::Size(60, 60));
        for (const cv::Rect& rect : found) {
            faces.push_back({rect.x, rect.y, rect.width, rect.height});
        }
    } catch (const cv::Exception& error) {
        throw PipelineError(QString::fromStdString(error.what()).trimmed());
    }
#endif
    return faces;
}

std::optional<FaceRect> select_primary_face(const std::vector<FaceRect>& faces) {
    std::optional<FaceRect> primary;
    for (const FaceRect& face : faces) {
        if (!primary || static_cast<long long>(face.w) * face.h >
                            static_cast<long long>(primary->w) * primary->h) {
            primary = face;
        }
    }
    return primary;
}

std::vector<int> face_sample_positions(int count) {
    std::vector<int> positions;
    const int step = count <= 12 ? 1 : std::max(1, count / 12);
    for (int position = 0; position < count && positions.size() < 12; position += step) {
        positions.push_back(position);
    }
    return positions;
}

std::optional<double> estimate_face_crop_center_x(const QStringList& images,
                                                  const FaceDetector& detect) {
    std::vector<double> centres;
    for (const int position : face_sample_positions(static_cast<int>(images.size()))) {
        if (const auto face = select_primary_face(detect(images.at(position)))) {
            centres.push_back(face->x + face->w / 2.0);
        }
    }
    if (centres.empty()) {
        return std::nullopt;
    }
    std::sort(centres.begin(), centres.end());
    auto first = centres.begin();
    auto last = centres.end();
    const auto count = static_cast<std::ptrdiff_t>(centres.size());
    if (count >= 4) {
        const std::ptrdiff_t trim = std::max<std::ptrdiff_t>(1, count / 5);
        if (count > 2 * trim) {
            first += trim;
            last -= trim;
        }
    }
    return std::accumulate(first, last, 0.0) / static_cast<double>(last - first);
}

std::optional<QSize> face_image_size([[maybe_unused]] const QString& image) {
#ifdef VISTREL_HAVE_OPENCV
    const cv::Mat colour = read_colour(image);
    if (!colour.empty()) {
        return QSize(colour.cols, colour.rows);
    }
#endif
    return std::nullopt;
}

}  // namespace vistrel
