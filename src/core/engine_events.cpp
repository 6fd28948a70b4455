// Posting helpers for the engine's events.
#include "core/engine_events.h"

namespace vistrel {

// Each helper wraps its arguments in one event type and posts it at once; the choice of status
// helper alone sets the logged flag that StatusEvent carries.
void post_progress(EngineEvents& events, double percent, const QString& status) {
    events.post(ProgressEvent{percent, status});
}

void post_status(EngineEvents& events, const QString& text) {
    events.post(StatusEvent{text, false});
}

void post_logged_status(EngineEvents& events, const QString& text) {
    events.post(StatusEvent{text, true});
}

void post_log(EngineEvents& events, const QString& text) {
    events.post(LogEvent{text});
}

}  // namespace vistrel
