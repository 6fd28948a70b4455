// Video plan.
#include "extract/video_plan.h"

#include <QFileInfo>
#include <algorithm>

namespace vistrel {

double ProgressSlice::percent(double fraction) const {
    return (index - 1 + std::clamp(fraction, 0.0, 1.0)) / total * 100.0;
}

QString VideoPlan::file_name() const {
    return QFileInfo(video_path).fileName();
}

std::optional<double> VideoPlan::span() const {
    if (!duration) {
        return std::nullopt;
    }
    const double end = out_sec ? std::min(*out_sec, *duration) : *duration;
    return std::max(0.001, end - in_sec.value_or(0.0));
}

FinalNaming VideoPlan::final_naming() const {
    return {naming.output_dir, naming.base_name,   extension, mode,
            timecode_names,    frame_number_names, !overwrite};
}

void read_plan_choices(VideoPlan& plan, const OptionStore& options) {
    plan.mode = extract_mode(options);
    plan.scene_threshold = scene_threshold(scene_sensitivity(options));
    plan.format = image_format(options);
    plan.extension = image_extension(options);
    plan.overwrite = !options.flag(Opt::bypass_existing_var);
    plan.use_gpu = options.flag(Opt::use_gpu_var);
    plan.timecode_names = options.flag(Opt::timecode_names_var);
    plan.frame_number_names = options.flag(Opt::frame_number_names_var);
}

}  // namespace vistrel
