// The options for the effect's thirteen controls, and applying them to a
// session through the host's parameter model (so ranges are checked there).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "refhost/session.h"

namespace CLI {
class App;
}

namespace fwtool {

// The text of each option as given; empty when the option was not used.
struct ControlOptions {
  std::string edgeType;
  std::string edgeColor;
  std::string border;
  std::string sharpness;
  std::string influence;
  std::string scale;
  std::string stretch;
  std::string offset;
  std::string complexity;
  std::string evolution;
  bool cycle = false;
  std::string revolutions;
  std::string seed;
  std::vector<std::string> sets;  // "Name=value", in the order given
};

// The registered names the options stand for.
inline constexpr std::string_view kEdgeTypeParam = "Edge Type";
inline constexpr std::string_view kEvolutionParam = "Evolution";
inline constexpr std::string_view kCycleParam = "Cycle Evolution";
inline constexpr std::string_view kRevolutionsParam = "Cycle (in Revolutions)";

// Adds the options; the contact sheet shows every edge type and so leaves
// --edge-type out.
void addControlOptions(CLI::App &command, ControlOptions &options, bool withEdgeType);

// The options that were given, as they would be typed, in the order
// applyControls applies them; empty when none was given.
std::string describeControls(const ControlOptions &options);

// Applies every option that was given, named options first and then each
// --set in order. Throws Failure (usage) with the option, the value and the
// model's reason (which names the valid range).
void applyControls(refhost::Session &session, const ControlOptions &options);

// The index of a registered parameter; throws Failure (module) when the
// module registered no such parameter.
std::int32_t paramIndex(const refhost::Session &session, std::string_view name);

// Sets a value through the session as a host would (the change, then a
// control refresh). Throws Failure (usage) with `what` and the reason.
void changeOrFail(refhost::Session &session, const std::string &what,
                  const std::function<std::string(refhost::ParamModel &)> &change);

// "Rusty Color" -> "rusty-color".
std::string optionSpelling(std::string_view choiceName);

}  // namespace fwtool
