// How deep JSON from outside (the settings file, a typed value, FFprobe's output) may nest.
#pragma once

#include <string_view>

namespace vistrel {

// Far deeper than any document Vistrel reads or writes. nlohmann-json parses any depth but
// copies, compares and writes nested values recursively, so a deep enough value from outside
// would overflow the stack.
inline constexpr int MAX_JSON_DEPTH = 256;

// Whether the arrays and objects of `text` nest deeper than MAX_JSON_DEPTH; brackets inside
// strings do not count. Exact for valid JSON; for anything else, only what it decides matters
// less than the parse that follows.
bool json_nests_too_deep(std::string_view text);

}  // namespace vistrel
