#include "render/lattice.h"

namespace fraywick {

// Placeholder until the lattice lands.
void buildLattice(std::int32_t, std::int32_t, std::int32_t, double, Lattice &lattice) {
  for (double &e : lattice.v) e = 0.0;
}

}  // namespace fraywick
