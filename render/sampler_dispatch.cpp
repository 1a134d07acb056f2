#include "render/sampler_dispatch.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

#include <cstdint>
#endif

namespace fraywick {

bool cpuHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  // Three queries, not the four of the checked helpers (each of which asks
  // for the highest leaf again): a query traps to the hypervisor on virtual
  // machines, about 4.6 us each on ours, and this runs once per render.
  // Without leaf 7 there is no AVX2 to ask about. (The helper's return type
  // differs between compilers.)
  if (static_cast<unsigned>(__get_cpuid_max(0, nullptr)) < 7u) return false;
  unsigned a = 0;
  unsigned b = 0;
  unsigned c = 0;
  unsigned d = 0;
  __cpuid(1, a, b, c, d);
  const bool osSavesState = (c & bit_OSXSAVE) != 0;
  const bool avx = (c & bit_AVX) != 0;
  if (!osSavesState || !avx) return false;
  std::uint32_t xcrLow = 0;
  std::uint32_t xcrHigh = 0;
  __asm__ volatile("xgetbv" : "=a"(xcrLow), "=d"(xcrHigh) : "c"(0u));
  if ((xcrLow & 0x6u) != 0x6u) return false;  // SSE and AVX register state enabled
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX2) != 0;
#else
  return false;
#endif
}

}  // namespace fraywick
