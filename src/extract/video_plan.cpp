// Video plan.
#include "extract/video_plan.h"

#include <QFileInfo>
#include <algorithm>

namespace vistrel {

double ProgressSlice::fraction_of(double percent) const {
    return std::clamp(percent / 100.0 * total - (index - 1), 0.0, 1.0);
}

double ProgressSlice::percent(double fraction) const {
    return (index - 1 + std::clamp(fraction, 0.0, 1.0)) / total * 100.0;
}

QString PlanChoices::extension() const {
    return format == ImageFormat::other ? other_format : choice_text(format);
}

FinalNaming final_naming(const PlanChoices& choices, const QString& output_dir,
                         const QString& base_name, const QString& extension) {
    return {output_dir,
            base_name,
            extension,
            choices.mode,
            choices.timecode_names,
            choices.frame_number_names,
            choices.keep_existing};
}

QString VideoPlan::file_name() const {
    return QFileInfo(video_path).fileName();
}

// `end` is read unchecked because make_video_plan sets it whenever the duration is known. The
// floor of a millisecond keeps the span above zero when In lies at or past the end.
std::optional<double> VideoPlan::span() const {
    if (!duration) {
        return std::nullopt;
    }
    return std::max(0.001, *end - start);
}

FinalNaming VideoPlan::final_naming() const {
    return vistrel::final_naming(*this, output.output_dir, output.base_name, extension());
}

// The interval is passed on only in interval mode; elsewhere the plan holds a filler.
ImageTiming VideoPlan::image_timing(std::vector<double> selected_times,
                                    std::vector<ImageNotes> notes) const {
    return {start, std::move(selected_times),
            mode == ExtractMode::interval ? std::optional(interval) : std::nullopt, fps,
            std::move(notes)};
}

}  // namespace vistrel
