// The shot road.
#include "extract/roads/shot_road.h"

#include <algorithm>

#include "extract/roads/shot_detection.h"

namespace vistrel {

// The score is written with exactly three decimals, so 0.41666 is noted as "0.417"; a cut's
// transition_frames is noted as "0" rather than left out.
ImageNotes shot_notes(const ShotMark& mark) {
    const QString transition = transition_name(mark.transition);
    return {{QStringLiteral("transition"), transition, QStringLiteral("Transition"), transition},
            {QStringLiteral("shot_score"), QString::number(mark.score, 'f', 3)},
            {QStringLiteral("transition_frames"), QString::number(mark.transition_frames)}};
}

// Three shots of which one is gradual give "3 shots: 1 after a dissolve or fade"; a single cut
// gives "1 shot: 0 after a dissolve or fade".
QString shots_summary(const std::vector<ShotMark>& shots) {
    const auto gradual = std::count_if(shots.begin(), shots.end(), [](const ShotMark& shot) {
        return shot.transition == ShotTransition::gradual;
    });
    return QStringLiteral("%1 shot%2: %3 after a dissolve or fade")
        .arg(QString::number(shots.size()), shots.size() == 1 ? QString() : QStringLiteral("s"),
             QString::number(gradual));
}

namespace {

// Shots as a person marks them, over the scores of every frame.
class ShotAnalysis final : public FrameAnalysis {
  public:
    // The scorer and find_shots() must work at the same frame rate, so both take it from this one
    // value.
    ShotAnalysis(double fps, const ShotRules& rules) : fps_(fps), rules_(rules), scorer_(fps) {}

    // Nothing is decided here: a shot depends on the scores around it, so add() only feeds the
    // scorer.
    void add(double seconds, const QByteArray& rgb) override { scorer_.add(seconds, rgb); }

    // Decides over all the scores gathered so far, so it belongs after the last add(). The images
    // and marks_ are filled in step, in time order.
    std::vector<AnalysedImage> choose() override {
        // No frame (In past the end): no shot, as the scene score finds none there either.
        std::vector<AnalysedImage> images;
        // Without this, a second call would count its shots twice in summary().
        marks_.clear();
        for (const ShotStart& shot : find_shots(scorer_.scores(), fps_, rules_)) {
            images.push_back({shot.seconds, shot_notes(shot.mark)});
            marks_.push_back(shot.mark);
        }
        return images;
    }

    // Counts what choose() last found; before that it reports 0 shots.
    QString summary() const override { return shots_summary(marks_); }

  private:
    double fps_;
    ShotRules rules_;
    FrameScorer scorer_;
    std::vector<ShotMark> marks_;
};

}  // namespace

std::unique_ptr<RoadSteps> shot_road(const RoadAttempt& attempt) {
    // The plan must hold a frame rate by now, since it is dereferenced here.
    return analysed_road(
        attempt, std::make_unique<ShotAnalysis>(*attempt.plan.fps,
                                                shot_rules_for(attempt.plan.scene_sensitivity)));
}

}  // namespace vistrel
