// Names for the cases of parameterized suites, so that CTest's list and a failure say which
// input a case holds instead of a bare position.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace vistrel::testing {

// The case's position (which keeps names apart) and then its input, as far as a test name may
// carry it: letters and digits, every other run of characters one underscore.
inline std::string case_name(std::size_t index, std::string_view input) {
    constexpr std::size_t LONGEST = 60;
    std::string name = std::to_string(index);
    bool gap = true;
    for (const char c : input) {
        if (name.size() >= LONGEST) {
            break;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 &&
            static_cast<unsigned char>(c) < 0x80) {
            if (gap) {
                name += '_';
            }
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    if (gap && name.find('_') == std::string::npos) {
        name += "_none";  // a bare number reads as no name to CTest's test discovery
    }
    return name;
}

}  // namespace vistrel::testing
