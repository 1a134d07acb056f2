#include "render/sampler_avx2.h"

#if defined(__x86_64__)

namespace fraywick {

FRAYWICK_AVX2 double sampleBicubicAvx2Call(double x, double y, const Lattice &lattice) {
  return sampleBicubicAvx2(x, y, lattice);
}

}  // namespace fraywick

#endif
