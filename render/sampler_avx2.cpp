/*
 * Gives the AVX2 bicubic samplers out-of-line bodies that run AVX2 instructions untested, so a
 * caller must first know the processor has them.
 */
#include "render/sampler_avx2.h"

#if defined(__x86_64__)

namespace fraywick {

FRAYWICK_AVX2 double sampleBicubicAvx2Call(__m128d v, const Lattice &lattice) {
  // The load form changes only speed, not the sample's bits.
  return sampleBicubicAvx2<ColumnLoads::UpperBlends>(v, lattice);
}

FRAYWICK_AVX2 double bicubicAvx2AxesCall(const CubicAxis &ax, const CubicAxis &ay,
                                         const Lattice &lattice) {
  return bicubicAvx2FromAxes(ax, ay, lattice);
}

FRAYWICK_AVX2 double bicubicAvx2CopiesCall(const CubicAxis &ax, const CubicAxis &ay,
                                           const double *copies) {
  // Reads ay.run rather than ay.key, so ay must be an entry that allows the copies.
  return bicubicAvx2FromCopies(ax, ay, copies);
}

}  // namespace fraywick

#endif
