/*
 * Checks the shortest text that still identifies a double, row by row from a table of values and
 * expected texts. Whole numbers keep a ".0", and exponents take over below 0.0001 and from 1e16
 * upward.
 */
#include "core/number_text.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <ostream>

namespace vistrel {
namespace {

struct DoubleCase {
    double value;
    const char* text;
};

// Seventeen significant digits tell any two doubles apart, so a failing row shows the exact value.
void PrintTo(const DoubleCase& c, std::ostream* os) {
    *os << std::setprecision(17) << c.value << " as " << c.text;
}

class ShortestDoubleText : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(ShortestDoubleText, MatchesReprStyle) {
    EXPECT_EQ(shortest_double_text(GetParam().value), GetParam().text);
}

// The rows sit on both sides of each switch: 0.0001 stays plain and 1e-05 does not,
// 9999999999999998.0 stays plain and 1e16 does not. Negative zero keeps its sign.
INSTANTIATE_TEST_SUITE_P(
    Table, ShortestDoubleText,
    ::testing::Values(DoubleCase{2.5, "2.5"}, DoubleCase{5.0, "5.0"}, DoubleCase{0.0, "0.0"},
                      DoubleCase{-0.0, "-0.0"}, DoubleCase{-2.5, "-2.5"}, DoubleCase{0.1, "0.1"},
                      DoubleCase{1e-05, "1e-05"}, DoubleCase{1.5e-07, "1.5e-07"},
                      DoubleCase{0.0001, "0.0001"}, DoubleCase{0.00012, "0.00012"},
                      DoubleCase{1e16, "1e+16"}, DoubleCase{1.5e16, "1.5e+16"},
                      DoubleCase{9999999999999998.0, "9999999999999998.0"},
                      DoubleCase{1e15, "1000000000000000.0"}, DoubleCase{1e100, "1e+100"},
                      DoubleCase{12345.678, "12345.678"},
                      DoubleCase{123456789012345680.0, "1.2345678901234568e+17"},
                      DoubleCase{92.0, "92.0"}),
    [](const ::testing::TestParamInfo<DoubleCase>& info) {
        return testing::case_name(info.index, info.param.text);
    });

}  // namespace
}  // namespace vistrel
