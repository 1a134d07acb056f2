// The per-render record every pixel routine reads.
#pragma once

#include <cstdint>

#include "host/records.h"
#include "render/lattice.h"
#include "render/tint_rows.h"
#include "render/walk_tables.h"

namespace fraywick {

struct EdgeContext {
  double gain = 0.0;
  double bias = 0.0;
  double invHeight = 0.0;
  double freqX = 0.0;
  double freqY = 0.0;
  std::int32_t octaves = 0;
  double phaseX = 0.0;
  double phaseY = 0.0;
  double influence = 0.0;
  fx::Pixel8 edgeColor{};
  void *effectRef = nullptr;
  fx::HostRequest *request = nullptr;
  Lattice lattice{};
  // Empty unless the context came from allocateContext; the routines fall
  // back to forming every value per pixel where the tables do not reach.
  WalkTables tables{};
  // Rusty Color's part tints, formed from the Edge Color when the tables
  // are filled and read only for pixels the tables hold.
  TintRow partTints[kPartTints]{};
  // Whether the Rusty types may cap their rusted alpha at the input's
  // instead of picking between them by the noise: rustyCapFits(gain), set
  // with gain.
  bool rustByCap = false;
};

}  // namespace fraywick
