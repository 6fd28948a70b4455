// Readable GoogleTest output for the engine's events.
#pragma once

#include <ostream>

#include "core/engine_events.h"

namespace vistrel {

// Prints each engine event as one short phrase in GoogleTest's failure messages. GoogleTest finds
// these overloads by argument-dependent lookup, so they must stay in the events' own namespace.
inline void PrintTo(const ProgressEvent& event, std::ostream* out) {
    *out << "progress " << event.percent << " \"" << event.status.toStdString() << '"';
}

inline void PrintTo(const StatusEvent& event, std::ostream* out) {
    *out << (event.logged ? "logged status \"" : "status \"") << event.text.toStdString() << '"';
}

inline void PrintTo(const LogEvent& event, std::ostream* out) {
    *out << "log \"" << event.text.toStdString() << '"';
}

inline void PrintTo(const VideoStartedEvent& event, std::ostream* out) {
    *out << "video " << event.index << '/' << event.total << " \"" << event.file_name.toStdString()
         << "\" started";
}

// The separator carries the inner quotes: paths a and b print as "a", "b", and an empty list as
// one empty pair.
inline void PrintTo(const ImagesSavedEvent& event, std::ostream* out) {
    *out << "images saved \"" << event.paths.join("\", \"").toStdString() << '"';
}

}  // namespace vistrel
