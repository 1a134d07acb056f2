/*
 * Carries effect settings from the command line into a host session. CLI11 fills a ControlOptions
 * with plain text, and nothing is converted or range-checked until applyControls hands that text
 * to the parameter model. One table ties option names, registered parameter names and text fields
 * together, and both applying and describing walk it, so the two agree on order. Each change goes
 * through changeOrFail, which turns a refusal into a Failure with an exit code. Changes are made
 * one at a time, so a Failure leaves the earlier ones in the session.
 */
#include "tools/controls.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <limits>

#include "refhost/param_model.h"
#include "tools/closest_name.h"
#include "tools/tool_error.h"

namespace fwtool {
namespace {

// A row needs a matching option in addControlOptions, because the table only reads the field and
// registers nothing. Row order is the order in which values are applied and described.
struct NamedControl {
  const char *option;  // without the leading dashes
  std::string_view param;
  std::string ControlOptions::*text;
};

// Edge Type and the Cycle Evolution flag are handled on their own.
const NamedControl kNamedControls[] = {
    {"edge-color", "Edge Color", &ControlOptions::edgeColor},
    {"border", "Border", &ControlOptions::border},
    {"sharpness", "Edge Sharpness", &ControlOptions::sharpness},
    {"influence", "Fractal Influence", &ControlOptions::influence},
    {"scale", "Scale", &ControlOptions::scale},
    {"stretch", "Stretch Width or Height", &ControlOptions::stretch},
    {"offset", "Offset (Turbulence)", &ControlOptions::offset},
    {"complexity", "Complexity", &ControlOptions::complexity},
    {"evolution", kEvolutionParam, &ControlOptions::evolution},
    {"revolutions", kRevolutionsParam, &ControlOptions::revolutions},
    {"seed", "Random Seed", &ControlOptions::seed},
};

// Empty text gives false, and so does "-1" or "1.5", since a sign or a point is not a digit. The
// cast matters because std::isdigit is undefined for negative char values.
bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

// The names --set accepts: every parameter the model finds by name.
std::vector<std::string> settableNames(const refhost::ParamModel &model) {
  std::vector<std::string> names;
  for (std::int32_t i = 1; i < model.count(); ++i) {
    std::string name = model.displayName(i);
    const std::optional<std::int32_t> found = model.find(name);
    // Keeps a name only if looking it up leads back to the same index. When two parameters share a
    // name, the one find does not return is left out, as --set could not reach it.
    if (found && *found == i) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

std::string joined(const std::vector<std::string> &names) {
  std::string text;
  for (const std::string &name : names) {
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

void applyEdgeType(refhost::Session &session, const std::string &text) {
  const std::int32_t index = paramIndex(session, kEdgeTypeParam);
  const std::string what = "--edge-type '" + text + "'";
  // Digits select by popup number, anything else by name. At most nine digits reach std::stoi, so
  // the largest value is 999999999, which fits in 32 bits, and the conversion cannot throw.
  if (allDigits(text)) {
    // Long digit strings clamp to a number the model then refuses with its range.
    const std::int32_t choice =
        text.size() > 9 ? std::numeric_limits<std::int32_t>::max() : std::stoi(text);
    changeOrFail(session, what, [&](refhost::ParamModel &m) { return m.setPopup(index, choice); });
    return;
  }
  std::vector<std::string> spellings;
  std::string match;
  // Runs through all choices even after a match, so that the error below can suggest from and list
  // the full set, and so that the number of spellings is the highest popup number.
  for (const std::string &choice : session.params().choiceNames(index)) {
    spellings.push_back(optionSpelling(choice));
    // Accepts the option spelling or the module's own choice name, so both "rusty-color" and
    // "Rusty Color" work.
    if (editDistance(spellings.back(), text) == 0 || editDistance(choice, text) == 0) {
      match = choice;
    }
  }
  if (match.empty()) {
    const std::string near = closestName(text, spellings);
    throw Failure(kExitUsage, what + ": unknown edge type" +
                                  (near.empty() ? "" : "; did you mean '" + near + "'?") +
                                  " Choose one of " + joined(spellings) + ", or 1.." +
                                  std::to_string(spellings.size()));
  }
  // Passes the module's own choice name rather than the typed text, which may be the dashed
  // spelling.
  changeOrFail(session, what,
               [&](refhost::ParamModel &m) { return m.setPopupByName(index, match); });
}

void applySet(refhost::Session &session, const std::string &assignment) {
  const std::string what = "--set '" + assignment + "'";
  const std::size_t equals = assignment.find('=');
  if (equals == std::string::npos) {
    throw Failure(kExitUsage, what + ": expected NAME=VALUE, e.g. --set 'Border=12'");
  }
  // Splits at the first '=', so a value may itself contain one. "Border=12" has it at position 6,
  // giving "Border" and "12". Spaces around it are kept, and an empty value is left for the model
  // to judge.
  const std::string name = assignment.substr(0, equals);
  const std::string value = assignment.substr(equals + 1);
  const std::optional<std::int32_t> index = session.params().find(name);
  // Does not go through paramIndex: here the name was typed by the user, so an unknown one is a
  // usage error and not a module error.
  if (!index) {
    const std::vector<std::string> names = settableNames(session.params());
    const std::string near = closestName(name, names);
    throw Failure(kExitUsage,
                  what + ": the module has no parameter '" + name + "'" +
                      (near.empty() ? "; see 'fraywick params'"
                                    : "; did you mean '" + near + "'? See 'fraywick params'"));
  }
  changeOrFail(session, what, [&](refhost::ParamModel &m) { return m.setFromText(*index, value); });
}

}  // namespace

std::string optionSpelling(std::string_view choiceName) {
  std::string spelling;
  for (const char c : choiceName) {
    // Only spaces and letter case change; other punctuation stays. The cast keeps std::tolower
    // defined for bytes above 127.
    spelling += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return spelling;
}

// Meant for names built into the tool. If one is missing, the loaded module is the likely cause,
// hence the module exit code.
std::int32_t paramIndex(const refhost::Session &session, std::string_view name) {
  const std::optional<std::int32_t> index = session.params().find(name);
  if (!index) {
    throw Failure(kExitModule, "the module registered no parameter named '" + std::string(name) +
                                   "'; is --module a Fraywick module?");
  }
  return *index;
}

// The callback returns an empty string when the model took the value, or the reason when it did
// not.
void changeOrFail(refhost::Session &session, const std::string &what,
                  const std::function<std::string(refhost::ParamModel &)> &change) {
  std::string refusal;
  const refhost::Result result = session.changeParam([&](refhost::ParamModel &model) {
    // Keeps a copy of the reason outside the callback, so that a refused value can be told apart
    // from a failure reported in the result.
    refusal = change(model);
    return refusal;
  });
  // Tested before the result, so a bad value ends with the usage code and the model's reason,
  // whatever the result says.
  if (!refusal.empty()) {
    throw Failure(kExitUsage, what + ": " + refusal);
  }
  if (!result.ok()) {
    throw Failure(kExitRender, what + ": the module refused the change (code " +
                                   std::to_string(result.code) + ") " + result.message);
  }
}

// CLI11 keeps references to the fields and writes them while parsing, so `options` must outlive
// the parse. Defaults named in the help are only text: an unused option leaves its field empty and
// the parameter untouched.
void addControlOptions(CLI::App &command, ControlOptions &options, bool withEdgeType) {
  const std::string group = "Effect controls";
  if (withEdgeType) {
    command
        .add_option("--edge-type", options.edgeType,
                    "Edge Type: roughen, roughen-color, cut, spiky, rusty, rusty-color, "
                    "photocopy, photocopy-color, or 1..8")
        ->type_name("TYPE")
        ->group(group);
  }
  command.add_option("--edge-color", options.edgeColor, "Edge Color, e.g. '#993300'")
      ->type_name("#RRGGBB")
      ->group(group);
  command.add_option("--border", options.border, "Border width in pixels (default 8)")
      ->type_name("PX")
      ->group(group);
  command.add_option("--sharpness", options.sharpness, "Edge Sharpness (default 1)")
      ->type_name("N")
      ->group(group);
  command.add_option("--influence", options.influence, "Fractal Influence, 0..1 (default 1)")
      ->type_name("N")
      ->group(group);
  command.add_option("--scale", options.scale, "Scale in percent (default 100)")
      ->type_name("PCT")
      ->group(group);
  command.add_option("--stretch", options.stretch, "Stretch Width or Height (default 0)")
      ->type_name("N")
      ->group(group);
  command.add_option("--offset", options.offset, "Offset (Turbulence) in pixels (default 0,0)")
      ->type_name("X,Y")
      ->group(group);
  command.add_option("--complexity", options.complexity, "Complexity, octaves (default 2)")
      ->type_name("N")
      ->group(group);
  command.add_option("--evolution", options.evolution, "Evolution in degrees (default 0)")
      ->type_name("DEG")
      ->group(group);
  command.add_flag("--cycle", options.cycle, "Cycle Evolution on")->group(group);
  // The implied --cycle is not set here; applyControls acts on it when this text is not empty.
  command
      .add_option("--revolutions", options.revolutions,
                  "Cycle (in Revolutions), default 1; implies --cycle")
      ->type_name("N")
      ->group(group);
  command.add_option("--seed", options.seed, "Random Seed (default 0)")
      ->type_name("N")
      ->group(group);
  command
      .add_option("--set", options.sets,
                  "Any parameter by its registered name, e.g. 'Edge Sharpness=1.5' "
                  "(repeatable; see 'fraywick params')")
      ->type_name("NAME=VALUE")
      ->group(group);
}

std::string describeControls(const ControlOptions &options) {
  std::string text;
  const auto add = [&](const std::string &part) { text += (text.empty() ? "" : " ") + part; };
  if (!options.edgeType.empty()) {
    add("--edge-type " + options.edgeType);
  }
  for (const NamedControl &control : kNamedControls) {
    const std::string &value = options.*control.text;
    if (!value.empty()) {
      add("--" + std::string(control.option) + " " + value);
    }
  }
  // Reports only a flag that was given. With --revolutions alone nothing is added, as that option
  // already implies it.
  if (options.cycle) {
    add("--cycle");
  }
  for (const std::string &assignment : options.sets) {
    add("--set '" + assignment + "'");
  }
  return text;
}

void applyControls(refhost::Session &session, const ControlOptions &options) {
  if (!options.edgeType.empty()) {
    applyEdgeType(session, options.edgeType);
  }
  for (const NamedControl &control : kNamedControls) {
    const std::string &text = options.*control.text;
    // Empty means not given, so an option passed with an empty value is skipped too.
    if (text.empty()) {
      continue;
    }
    const std::int32_t index = paramIndex(session, control.param);
    changeOrFail(session, "--" + std::string(control.option) + " '" + text + "'",
                 [&](refhost::ParamModel &m) { return m.setFromText(index, text); });
  }
  // Either option turns the checkbox on: "--revolutions 3" alone is enough. Nothing here turns it
  // off.
  if (options.cycle || !options.revolutions.empty()) {
    const std::int32_t index = paramIndex(session, kCycleParam);
    changeOrFail(session, "--cycle",
                 [&](refhost::ParamModel &m) { return m.setCheckbox(index, true); });
  }
  // Comes last so that --set wins over a named option: "--border 12 --set Border=20" ends at 20.
  // Among repeated assignments to one parameter, the last one holds.
  for (const std::string &assignment : options.sets) {
    applySet(session, assignment);
  }
}

}  // namespace fwtool
