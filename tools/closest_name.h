// Suggestions for mistyped names: the candidate nearest to a word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fwtool {

// Case-insensitive edit distance (insertions, deletions, substitutions).
std::size_t editDistance(std::string_view a, std::string_view b);

// The candidate with the smallest edit distance (the first on a tie); empty
// when there are no candidates or none is reasonably close.
std::string closestName(std::string_view word, const std::vector<std::string> &candidates);

}  // namespace fwtool
