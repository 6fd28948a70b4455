// In and Out as typed into the window or given in the settings file.
#include <cmath>

#include "core/choices.h"
#include "core/errors.h"
#include "core/number_text.h"
#include "extract/time_values.h"
#include "fuzz_support.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytes_of(data, size));

    if (const auto number = parse_plain_number(text)) {
        fuzz::require(std::isfinite(*number), "a plain number is finite");
    }
    std::optional<double> seconds;
    try {
        seconds = parse_time_value(text);
    } catch (const PipelineError&) {
        return 0;  // Start refuses it with the message
    }
    if (!seconds) {
        fuzz::require(text.trimmed().isEmpty(), "only blank text is no time");
        return 0;
    }
    // The command's -ss, -t and the image count are made from it.
    fuzz::require(std::isfinite(*seconds), "a time is finite");
    fuzz::require(!seconds_to_hhmmss(*seconds).isEmpty(), "a time shows");
    // The same text as a choice: one of the list's values or the default, never a failure.
    OptionStore options;
    options.set_text(Opt::scene_threshold_var, text);
    fuzz::require(scene_threshold(scene_sensitivity(options)) > 0, "a threshold is positive");
    return 0;
}
