// Review outputs. The contact sheet and the review video are built in their own changes; until
// then these entry points make nothing, so a batch with the options ticked simply skips them.
#include "review/review_outputs.h"

namespace vistrel {

void maybe_generate_contact_sheet(const EngineContext&, const ReviewInputs&) {}

void maybe_generate_review_video(const EngineContext&, const ReviewInputs&) {}

}  // namespace vistrel
