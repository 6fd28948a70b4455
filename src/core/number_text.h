// Number-to-text conversions shared by settings loading and display texts.
#pragma once

#include <string>

namespace vistrel {

// Shortest decimal that reads back to the same double, in the familiar "repr" style:
// 2.5, 5.0 (".0" for whole values), 1e-05 and 1e+16 (exponent form below 1e-4 and from 1e16).
std::string shortest_double_text(double value);

}  // namespace vistrel
