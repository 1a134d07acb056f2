/*
 * Measures how many single-character edits separate two words, ignoring case, and uses that to
 * pick the nearest candidate or none.
 */
#include "tools/closest_name.h"

#include <algorithm>
#include <cctype>

namespace fwtool {

std::size_t editDistance(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  std::vector<std::size_t> previous(b.size() + 1);
  std::vector<std::size_t> current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) {
    previous[j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitution =
          previous[j - 1] + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    // The finished row becomes the previous one, so after the loop the answer is in previous, also
    // when a is empty and no row was computed.
    std::swap(previous, current);
  }
  return previous[b.size()];
}

std::string closestName(std::string_view word, const std::vector<std::string> &candidates) {
  std::string best;
  std::size_t bestDistance = 0;
  for (const std::string &candidate : candidates) {
    const std::size_t d = editDistance(word, candidate);
    if (best.empty() || d < bestDistance) {
      best = candidate;
      bestDistance = d;
    }
  }
  // A suggestion that shares almost nothing with the word only confuses.
  const std::size_t limit = std::max<std::size_t>(2, std::max(word.size(), best.size()) / 2);
  // For "loup" and "loop" the distance is 1 and the limit max(2, 4 / 2) = 2, so "loop" is
  // returned. Without candidates best is still empty.
  return bestDistance <= limit ? best : std::string();
}

}  // namespace fwtool
