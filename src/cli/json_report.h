// What --json prints on standard output: the batch's report as JSON.
#pragma once

#include <nlohmann/json.hpp>

#include "batch/batch_walk.h"

namespace vistrel {

// What --json prints: per video its path, outcome, images, folder, review outputs, manifest and
// failure; then the totals, which add up to the summary's, and the summary.
nlohmann::ordered_json batch_report_json(const BatchReport& report);

}  // namespace vistrel
