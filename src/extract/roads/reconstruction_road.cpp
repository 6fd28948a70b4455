// The 3D reconstruction road.
#include "extract/roads/reconstruction_road.h"

#include "extract/roads/reconstruction_scores.h"

namespace vistrel {

namespace {

// Just a count of 1 takes the singular, so zero reads "0 images".
QString counted(std::size_t count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

class ReconstructionAnalysis final : public FrameAnalysis {
  public:
    explicit ReconstructionAnalysis(std::size_t count) : count_(count) {}

    // choose() looks up the time and the score of a frame by one index, so each call must add to
    // both, in frame order.
    void add(double seconds, const QByteArray& rgb) override {
        seconds_.push_back(seconds);
        scorer_.add(rgb);
    }

    std::vector<AnalysedImage> choose() override {
        const std::vector<MotionScore>& scores = scorer_.scores();
        choice_ = choose_reconstruction_frames(scores, count_);
        std::vector<AnalysedImage> images;
        for (std::size_t i = 0; i < choice_.frames.size(); ++i) {
            const std::size_t frame = choice_.frames[i];
            // Travel is a running total, so the note holds the difference from the image before:
            // travels of 0, 0.010 and 0.025 give 0.0000, 0.0100 and 0.0150.
            const double moved = i > 0 ? choice_.travel[i] - choice_.travel[i - 1] : 0.0;
            images.push_back(
                {seconds_[frame],
                 {{QStringLiteral("sharpness"), QString::number(scores[frame].sharpness, 'f', 1)},
                  {QStringLiteral("motion"), QString::number(moved, 'f', 4)}}});
        }
        return images;
    }

    // Reads what choose() stored; before that call the choice is empty and the text counts 0
    // images.
    QString summary() const override { return reconstruction_summary(choice_, count_); }

  private:
    std::size_t count_;
    MotionScorer scorer_;
    std::vector<double> seconds_;
    ReconstructionChoice choice_;
};

}  // namespace

QString reconstruction_summary(const ReconstructionChoice& choice, std::size_t count) {
    QString text = counted(choice.frames.size(), "image", "images");
    // Comparing sizes also covers a span without scores, where the choice returns early with
    // too_little_motion still false.
    if (choice.frames.size() < count) {
        text += QStringLiteral(": the camera moved too little for %1").arg(count);
    }
    // With 38 of 150 images, 40 blurred frames and 1 stretch, the end reads "; 40 frames passed
    // over as blurred, 1 still stretch skipped".
    return text + QStringLiteral("; %1 passed over as blurred, %2 skipped")
                      .arg(counted(choice.blurred, "frame", "frames"),
                           counted(choice.still_stretches, "still stretch", "still stretches"));
}

std::unique_ptr<RoadSteps> reconstruction_road(const RoadAttempt& attempt) {
    return analysed_road(attempt, std::make_unique<ReconstructionAnalysis>(static_cast<std::size_t>(
                                      attempt.plan.reconstruction_images)));
}

}  // namespace vistrel
