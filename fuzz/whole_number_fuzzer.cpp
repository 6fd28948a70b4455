// Whole numbers typed into the window or the settings file: quality, widths, rates, shares.
#include <limits>

#include "core/number_text.h"
#include "fuzz_support.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytes_of(data, size));
    const auto number = parse_whole_number(text);
    if (!number) {
        return 0;
    }
    fuzz::require(!text.trimmed().isEmpty(), "blank text is no number");
    // Reading the number's own digits gives it back.
    fuzz::require(parse_whole_number(QString::number(*number)) == number,
                  "a number's digits read back to it");
    return 0;
}
