// Typed choices read from the option table.
#include "core/choices.h"

#include "core/number_text.h"

namespace vistrel {

namespace {

QString table_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The position in the option's list of its current value, if it is there.
std::optional<qsizetype> listed_index(const OptionStore& options, Opt id) {
    const QStringList choices = option_choices(id);
    const QString value = options.text(id).trimmed();
    for (qsizetype i = 0; i < choices.size(); ++i) {
        if (choices[i].compare(value, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return std::nullopt;
}

// The position of the option's current value, or of its default.
qsizetype choice_index(const OptionStore& options, Opt id) {
    return listed_index(options, id)
        .value_or(option_choices(id).indexOf(table_text(option_row(id).default_text)));
}

template <class Choice>
Choice choice(const OptionStore& options, Opt id) {
    return static_cast<Choice>(choice_index(options, id));
}

QString chosen_text(const OptionStore& options, Opt id) {
    return option_choices(id).value(choice_index(options, id));
}

}  // namespace

ExtractMode extract_mode(const OptionStore& options) {
    return choice<ExtractMode>(options, Opt::extract_mode_var);
}

bool collects_frame_times(ExtractMode mode) {
    return mode != ExtractMode::interval;
}

SceneSensitivity scene_sensitivity(const OptionStore& options) {
    return choice<SceneSensitivity>(options, Opt::scene_threshold_var);
}

double scene_threshold(SceneSensitivity sensitivity) {
    switch (sensitivity) {
        case SceneSensitivity::low:
            return 0.3;
        case SceneSensitivity::medium:
            return 0.18;
        case SceneSensitivity::high:
            break;
        case SceneSensitivity::very_high:
            return 0.06;
    }
    return 0.1;
}

ImageFormat image_format(const OptionStore& options) {
    const auto index = listed_index(options, Opt::output_format_var);
    return index ? static_cast<ImageFormat>(*index) : ImageFormat::other;
}

QString image_extension(const OptionStore& options) {
    const auto index = listed_index(options, Opt::output_format_var);
    return index ? option_choices(Opt::output_format_var).value(*index)
                 : options.text(Opt::output_format_var).trimmed().toLower();
}

int default_jpg_quality() {
    static const int quality = static_cast<int>(
        parse_whole_number(table_text(option_row(Opt::quality_percent_var).default_text))
            .value_or(92));
    return quality;
}

SheetSize contact_sheet_size(const OptionStore& options) {
    return choice<SheetSize>(options, Opt::contact_sheet_size_var);
}

std::optional<int> review_width(const OptionStore& options) {
    // The list's widths are numbers; its one other entry is the vertical frame.
    const auto width = parse_whole_number(chosen_text(options, Opt::review_video_width_var));
    return width ? std::optional(static_cast<int>(*width)) : std::nullopt;
}

int review_fps(const OptionStore& options) {
    return static_cast<int>(
        parse_whole_number(chosen_text(options, Opt::review_video_fps_var)).value_or(8));
}

CropMode review_crop_mode(const OptionStore& options) {
    return choice<CropMode>(options, Opt::review_video_crop_mode_var);
}

}  // namespace vistrel
