// The reference host's parameters: its own copy of every definition the
// module registered, the current values, and the control state the module
// asks for. Index 0 is the input layer, defined by the host.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/records.h"
#include "host/types.h"

namespace refhost {

// One row of the parameter table, as texts a tool can print.
struct ParamInfo {
  std::int32_t index = 0;
  std::string name;         // registered name; a checkbox with a blank name shows its label
  std::string kind;         // "popup", "fixed slider", ...
  std::string defaultText;  // the default value, "" for kinds without one
  std::string valueText;    // the current value
  std::string validRange;   // "0 to 500", "1 to 8"; "" for kinds without a range
  std::string sliderRange;  // sliders only
  bool enabled = true;
};

class ParamModel {
 public:
  // More than any module of this interface registers; addParam beyond it is
  // refused with kHostErrParamIndex, so a runaway module cannot exhaust memory.
  static constexpr std::int32_t kMaxParams = 256;

  ParamModel();  // index 0 = input layer (host-defined)
  ParamModel(const ParamModel &) = delete;
  ParamModel &operator=(const ParamModel &) = delete;
  ParamModel(ParamModel &&) noexcept = default;
  ParamModel &operator=(ParamModel &&) noexcept = default;
  ~ParamModel() = default;

  fx::Err add(const fx::ParamDef &def);  // addParam: next index, keeps its own copy
  std::int32_t count() const;            // including index 0
  bool contains(std::int32_t index) const;
  fx::ParamDef **array();  // ParamDef** for EffectMain (stable pointers)
  // Both throw std::out_of_range for an index the model lacks.
  const fx::ParamDef &def(std::int32_t index) const;
  fx::ParamDef &mutableDef(std::int32_t index);
  void setLayer(const fx::Raster &raster);  // index 0's inline Raster at 0x38
  // Registered name (ASCII case-insensitive), checkbox also by its label.
  // Group records are skipped: the group end still holds an earlier name.
  std::optional<std::int32_t> find(std::string_view nameOrLabel) const;

  // Typed setters: "" on success, else a clear message naming the parameter
  // and its valid range. Nothing is changed on failure.
  std::string setPopup(std::int32_t index, std::int32_t choice);          // 1-based
  std::string setPopupByName(std::int32_t index, std::string_view name);  // case-insensitive
  std::string setColor(std::int32_t index, fx::Pixel8 color);
  std::string setFixed(std::int32_t index, double value);  // rounded to nearest 1/65536
  std::string setInt(std::int32_t index, std::int64_t value);
  std::string setPoint(std::int32_t index, double x, double y);     // 16.16, no range
  std::string setAngleDegrees(std::int32_t index, double degrees);  // 16.16, no range
  std::string setCheckbox(std::int32_t index, bool on);
  // Parses by kind: "3", "2.5", "#993300" (or "#AARRGGBB"), "12,-4",
  // "on"/"off"/"true"/"false"/"yes"/"no"/"1"/"0", a popup name or number.
  std::string setFromText(std::int32_t index, std::string_view text);

  // Unchecked, any value a host could store (the value field at 0x38). An
  // index the model lacks is ignored.
  void setRaw(std::int32_t index, std::int32_t value);
  void setRawPoint(std::int32_t index, std::int32_t x, std::int32_t y);

  // updateParamUi: adopts def.uiFlags. An index the model lacks is ignored.
  void updateUi(std::int32_t index, const fx::ParamDef &def);
  bool enabled(std::int32_t index) const;  // uiFlags lacks 0x20

  std::string displayName(std::int32_t index) const;  // what messages call the parameter
  std::string kindName(std::int32_t index) const;
  std::vector<std::string> choiceNames(std::int32_t index) const;  // popups only
  ParamInfo info(std::int32_t index) const;
  std::string describe(std::int32_t index) const;  // kind, default, ranges: one line

  void clear();  // back to the freshly constructed state (index 0 only)

 private:
  std::vector<std::unique_ptr<fx::ParamDef>> defs_;
  std::vector<fx::ParamDef *> pointers_;
};

}  // namespace refhost
