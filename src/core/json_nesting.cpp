// The nesting limit for JSON from outside.
#include "core/json_nesting.h"

namespace vistrel {

// Scans the text once without recursion, counting open brackets and braces, and returns at the
// first one past the limit: 256 levels pass, the 257th does not.
bool json_nests_too_deep(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            // The character after a backslash is skipped, so \" does not end the string.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_JSON_DEPTH) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace vistrel
