// Trying ways of doing one thing in order until one does: decoding on the GPU then the CPU, a
// review video's encoders one after another.
#pragma once

#include <cstddef>
#include <optional>

namespace vistrel {

// What an attempt says of the trying: it ended well, the next way may do better, or no other
// way would (the trying ends as this attempt did).
enum class Tried { done, next, stop };

// Runs `try_way` on each of `ways` in order until one says done or stop; gives the index of that
// way, or nothing when every way said next.
template <typename Ways, typename TryWay>
std::optional<std::size_t> try_in_order(const Ways& ways, TryWay&& try_way) {
    std::size_t index = 0;
    for (const auto& way : ways) {
        if (try_way(way) != Tried::next) {
            return index;
        }
        ++index;
    }
    return std::nullopt;
}

}  // namespace vistrel
