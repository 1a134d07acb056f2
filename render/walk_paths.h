// The two instruction sets every pixel routine is compiled for. A routine's
// body is one template over a path; the wide copy is compiled for AVX2 as a
// whole, so its sampler, walk and rule inline into one function instead of
// crossing an out-of-line call per pixel. Both paths perform the same IEEE
// operations in the same order, without fused multiply-add, so they give the
// same bits; the lattice's avx2Ready flag only picks the faster one.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "host/types.h"
#include "render/edge_context.h"
#include "render/edge_rules.h"
#include "render/lattice.h"
#include "render/octave_walk.h"
#include "render/sampling.h"
#include "render/walk_tables.h"

#if defined(__x86_64__)
#define FRAYWICK_WIDE_ROUTINE __attribute__((target("avx2"), flatten))
#endif

namespace fraywick {

// Runs on every processor the module supports.
struct BasePath {
  static constexpr bool kTabled = false;
  static constexpr std::int32_t kCopied = 0;

  static fx::Pixel8 mixColor(const fx::Pixel8 &p, double wp, const fx::Pixel8 &q, double wq) {
    return fraywick::mixColor(p, wp, q, wq);
  }

  // Pixel q's colour through a tint row, alpha a.
  static fx::Pixel8 tintColor(const TintRow &row, const fx::Pixel8 &q, std::uint8_t a) {
    fx::Pixel8 r{};
    r.alpha = a;
    r.red = storeByte(row.lane[1] + static_cast<double>(q.red) * row.lane[0]);
    r.green = storeByte(row.lane[2] + static_cast<double>(q.green) * row.lane[0]);
    r.blue = storeByte(row.lane[3] + static_cast<double>(q.blue) * row.lane[0]);
    return r;
  }

  static double bicubic(double x, double y, const Lattice &lattice) {
#if defined(__SSE2__)
    return sampleBicubicSse2(x, y, lattice);
#else
    return sampleBicubicReference(x, y, lattice);
#endif
  }

  static double bilinear(double x, double y, const Lattice &lattice) {
    return sampleBilinear(x, y, lattice);
  }

  static double bicubicAxes(const CubicAxis &ax, const CubicAxis &ay, const Lattice &lattice) {
#if defined(__SSE2__)
    return bicubicSse2FromAxes(ax, ay, lattice);
#else
    return bicubicFromAxesReference(ax, ay, lattice);
#endif
  }

  static double bicubicCopies(const CubicAxis &ax, const CubicAxis &ay, const double *copies) {
#if defined(__SSE2__)
    return bicubicSse2FromCopies(ax, ay, copies);
#else
    return bicubicFromCopiesReference(ax, ay, copies);
#endif
  }

  static double bilinearAxes(const LinearAxis &ax, const LinearAxis &ay, const Lattice &lattice) {
#if defined(__SSE2__)
    return bilinearSse2FromAxes(ax, ay, lattice);
#else
    return bilinearFromAxesReference(ax, ay, lattice);
#endif
  }

  static double loopBilinearAxes(const LinearAxis &ax, const LinearAxis &ay,
                                 const Lattice &lattice) {
    return bilinearAxes(ax, ay, lattice);
  }

  // The octave loop of octaveWalk, over this path's bicubic sampler.
  template <class Rule>
  static double walkBicubic(WalkPoint start, std::int32_t octaves, const Lattice &lattice,
                            double amp, double v, Rule rule) {
    double px = start.x;
    double py = start.y;
    for (std::int32_t i = 0; i < octaves; ++i) {
      px = px * -1.77;
      py = py * -1.77;
      const double s = bicubic(px, py, lattice) * amp;
      amp = amp * 0.77;
      v = rule(v, s);
    }
    return v;
  }

  template <class Rule>
  static double walkBilinear(WalkPoint start, std::int32_t octaves, const Lattice &lattice,
                             double amp, double v, Rule rule) {
    return octaveWalk(start, octaves, lattice, amp, v, BilinearSampler{}, rule);
  }
};

#if defined(__x86_64__)
// Only entered when the lattice says the processor has AVX2.
struct WidePath {
  static constexpr bool kTabled = false;
  static constexpr std::int32_t kCopied = 0;

  // The colour channels' lanes stored as bytes, alpha a. The truncation and
  // the two saturating packs (signed to 16 bits, then unsigned to 8) give
  // storeByte's byte for every lane below 2^31, NaN included (its
  // truncation is INT32_MIN, packed to 0), so no lane needs a clamp. The
  // alpha lane is dropped.
  FRAYWICK_AVX2 static fx::Pixel8 bytesOf(__m256d v, std::uint8_t a) {
    const __m128i bytes32 = _mm256_cvttpd_epi32(v);
    const __m128i bytes16 = _mm_packs_epi32(bytes32, bytes32);
    const __m128i bytes = _mm_packus_epi16(bytes16, bytes16);
    return withAlpha(std::bit_cast<fx::Pixel8>(_mm_cvtsi128_si32(bytes)), a);
  }

  // fraywick::mixColor with the four channels as lanes: each lane performs
  // mixByte's operations. Every mix weighs bytes by weights within [0, 1],
  // so its lanes stay below 511.
  FRAYWICK_AVX2 static fx::Pixel8 mixColor(const fx::Pixel8 &p, double wp, const fx::Pixel8 &q,
                                           double wq) {
    const __m256d pv =
        _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(std::bit_cast<std::int32_t>(p))));
    const __m256d qv =
        _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(std::bit_cast<std::int32_t>(q))));
    const __m256d v =
        _mm256_add_pd(_mm256_mul_pd(pv, _mm256_set1_pd(wp)), _mm256_mul_pd(qv, _mm256_set1_pd(wq)));
    return bytesOf(v, q.alpha);
  }

  // BasePath::tintColor with the channels as lanes; lane 0 forms
  // row[0] + alpha * row[0], which is dropped.
  FRAYWICK_AVX2 static fx::Pixel8 tintColor(const TintRow &row, const fx::Pixel8 &q,
                                            std::uint8_t a) {
    const __m256d qv =
        _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(std::bit_cast<std::int32_t>(q))));
    const __m256d v =
        _mm256_add_pd(_mm256_loadu_pd(row.lane), _mm256_mul_pd(qv, _mm256_broadcast_sd(row.lane)));
    return bytesOf(v, a);
  }

  FRAYWICK_AVX2 static double bicubic(double x, double y, const Lattice &lattice) {
    return sampleBicubicAvx2(x, y, lattice);
  }

  FRAYWICK_AVX2 static double bilinear(double x, double y, const Lattice &lattice) {
    return sampleBilinearSse2(x, y, lattice);
  }

  FRAYWICK_AVX2 static double bicubicAxes(const CubicAxis &ax, const CubicAxis &ay,
                                          const Lattice &lattice) {
    return bicubicAvx2FromAxes(ax, ay, lattice);
  }

  FRAYWICK_AVX2 static double bicubicCopies(const CubicAxis &ax, const CubicAxis &ay,
                                            const double *copies) {
    return bicubicAvx2FromCopies(ax, ay, copies);
  }

  FRAYWICK_AVX2 static double bilinearAxes(const LinearAxis &ax, const LinearAxis &ay,
                                           const Lattice &lattice) {
    return bilinearSse2FromAxes(ax, ay, lattice);
  }

  // In the loop of a long walk the scalar form, whose four cells need no
  // lane merges, measured faster; in the unrolled copied walks of up to four
  // octaves the paired form did.
  FRAYWICK_AVX2 static double loopBilinearAxes(const LinearAxis &ax, const LinearAxis &ay,
                                               const Lattice &lattice) {
    return bilinearFromAxesReference(ax, ay, lattice);
  }

  template <class Rule>
  FRAYWICK_AVX2 static double walkBicubic(WalkPoint start, std::int32_t octaves,
                                          const Lattice &lattice, double amp, double v, Rule rule) {
    return octaveWalkBicubicAvx2(start.x, start.y, octaves, lattice, amp, v, rule);
  }

  template <class Rule>
  FRAYWICK_AVX2 static double walkBilinear(WalkPoint start, std::int32_t octaves,
                                           const Lattice &lattice, double amp, double v,
                                           Rule rule) {
    // As in the bicubic walk: a start within 2^(31 - octaves) keeps every
    // octave's point inside the int32 range, so no octave needs the test.
    if (octaves > 0 && octaves < 31) {
      const double reach =
          std::bit_cast<double>(static_cast<std::uint64_t>(1023 + 31 - octaves) << 52);
      if (std::fabs(start.x) < reach && std::fabs(start.y) < reach) {
        __m128d p = _mm_set_pd(start.y, start.x);
        const __m128d factor = _mm_set1_pd(-1.77);
        for (std::int32_t i = 0; i < octaves; ++i) {
          p = _mm_mul_pd(p, factor);
          const double s = bilinearAvx2InRange(p, lattice) * amp;
          amp = amp * 0.77;
          v = rule(v, s);
        }
        return v;
      }
    }
    double px = start.x;
    double py = start.y;
    for (std::int32_t i = 0; i < octaves; ++i) {
      px = px * -1.77;
      py = py * -1.77;
      const double s = sampleBilinearSse2(px, py, lattice) * amp;
      amp = amp * 0.77;
      v = rule(v, s);
    }
    return v;
  }
};
#endif

// A path for pixels the context's walk tables hold (checked once per pixel,
// by runRoutine): every octave's weights and keys come from the pixel's
// column and row entries. Over the plain path the walks form them from the
// pixel's start point. Both give the same bits. Kept apart, the tabled
// routine makes no call and tests the tables once, not in every walk.
template <class Path>
struct TabledPath : Path {
  static constexpr bool kTabled = true;
};

// A tabled path for pixels whose row reads every bicubic sample from the
// lattice copies (the row's copiedRows entry, kOctaves): the walk of
// kOctaves octaves runs unrolled, with no lattice fallback for its bicubic
// samples, so the routine needs fewer registers and no loop. The same
// operations as the tabled walk, in the same order.
template <class Path, std::int32_t kOctaves>
struct CopiedPath : TabledPath<Path> {
  static constexpr std::int32_t kCopied = kOctaves;
};

// The bicubic sample from a column's and a row's table entries: from the
// lattice copies where the y entry allows them, else from the lattice.
template <class Path>
inline double tabledBicubic(const EdgeContext &ctx, const CubicAxis &ax, const CubicAxis &ay) {
  return ay.run[2] != 0 ? Path::bicubicCopies(ax, ay, ctx.tables.copies)
                        : Path::bicubicAxes(ax, ay, ctx.lattice);
}

// The pixel's first table entry, held as one pointer. Left alone, the
// compiler keeps the table's base and the pixel's offset in two registers
// and forms each octave's entry from both; the registers this takes are
// ones a routine must save and restore on every call.
template <class T>
inline const T *entryPointer(const T *p) {
#if defined(__GNUC__)
  asm("" : "+r"(p));
#endif
  return p;
}

// One octave of the walk: the scaled sample s = sample * amp, then
// amp *= 0.77, then v = rule(v, s).
template <class Rule>
inline double foldOctave(double &amp, double v, Rule rule, double sample) {
  const double s = sample * amp;
  amp = amp * 0.77;
  return rule(v, s);
}

// foldOctave for octaves 0 .. octaves - 1 of sample(i): the walk's loop over
// table entries.
template <class Rule, class Sample>
inline double foldOctaves(std::int32_t octaves, double amp, double v, Rule rule, Sample sample) {
  for (std::int32_t i = 0; i < octaves; ++i) v = foldOctave(amp, v, rule, sample(i));
  return v;
}

// foldOctaves with its loop unrolled by two, for the bilinear walk's loop:
// its octaves are short enough that the Rusty types at Complexity 10 ran
// 2 to 4 % faster so.
template <class Rule, class Sample>
inline double foldOctavesByTwo(std::int32_t octaves, double amp, double v, Rule rule,
                               Sample sample) {
#pragma GCC unroll 2
  for (std::int32_t i = 0; i < octaves; ++i) v = foldOctave(amp, v, rule, sample(i));
  return v;
}

// foldOctaves with each octave's sample formed one octave ahead of its
// rule. The rule's chain waits on every sample, and the core runs ahead only
// as far as its reorder window reaches; placed one octave earlier, a sample
// has one octave's more time to arrive. The same operations on the same
// values, so the same bits. In the bicubic walk's general tabled loop the
// bicubic types at Complexity 10 ran 2 to 4 % faster so; the unrolled copied
// walks and the bilinear loop gained nothing, and two octaves ahead no more.
template <class Rule, class Sample>
inline double foldOctavesAhead(std::int32_t octaves, double amp, double v, Rule rule,
                               Sample sample) {
  if (octaves <= 0) return v;
  double next = sample(0);
  for (std::int32_t i = 0; i + 1 < octaves; ++i) {
    const double current = next;
    next = sample(i + 1);
    v = foldOctave(amp, v, rule, current);
  }
  return foldOctave(amp, v, rule, next);
}

// The octave walk with the bicubic sampler, from amplitude `amp`.
template <class Path, class Rule>
inline double pixelWalkBicubic(const EdgeContext &ctx, std::int32_t x, std::int32_t y, double amp,
                               double v, Rule rule) {
  if constexpr (Path::kCopied > 0) {
    // A copied row's walk has one entry per octave, so the stride is the
    // constant kCopied rather than cubicPer, and no multiply.
    const WalkTables &t = ctx.tables;
    const CubicAxis *ex = entryPointer(t.cubicX + static_cast<std::ptrdiff_t>(x) * Path::kCopied);
    const CubicAxis *ey = entryPointer(t.cubicY + static_cast<std::ptrdiff_t>(y) * Path::kCopied);
    return foldOctaves(Path::kCopied, amp, v, rule,
                       [&](std::int32_t i) { return Path::bicubicCopies(ex[i], ey[i], t.copies); });
  } else if constexpr (Path::kTabled) {
    const WalkTables &t = ctx.tables;
    const CubicAxis *ex = entryPointer(t.cubicX + static_cast<std::ptrdiff_t>(x) * t.cubicPer);
    const CubicAxis *ey = entryPointer(t.cubicY + static_cast<std::ptrdiff_t>(y) * t.cubicPer);
    // Only the first octaves' y entries allow the copies.
    return foldOctavesAhead(t.octaves, amp, v, rule,
                            [&](std::int32_t i) { return tabledBicubic<Path>(ctx, ex[i], ey[i]); });
  } else {
    return Path::walkBicubic(walkStart(ctx, x, y), ctx.octaves, ctx.lattice, amp, v, rule);
  }
}

// The bicubic sample at the pixel's unscaled start point.
template <class Path>
inline double pixelStartBicubic(const EdgeContext &ctx, std::int32_t x, std::int32_t y) {
  if constexpr (Path::kCopied > 0) {
    return Path::bicubicCopies(ctx.tables.cubicX[x], ctx.tables.cubicY[y], ctx.tables.copies);
  } else if constexpr (Path::kTabled) {
    return tabledBicubic<Path>(ctx, ctx.tables.cubicX[x], ctx.tables.cubicY[y]);
  } else {
    const WalkPoint start = walkStart(ctx, x, y);
    return Path::bicubic(start.x, start.y, ctx.lattice);
  }
}

// The octave walk with the bilinear sampler, from amplitude `amp`.
template <class Path, class Rule>
inline double pixelWalkBilinear(const EdgeContext &ctx, std::int32_t x, std::int32_t y, double amp,
                                double v, Rule rule) {
  if constexpr (Path::kTabled) {
    const WalkTables &t = ctx.tables;
    // The unrolled walk has the octave count, which is also the stride of
    // its entries (linearPer), as a constant.
    const std::int32_t octaves = Path::kCopied > 0 ? Path::kCopied : t.octaves;
    const std::int32_t per = Path::kCopied > 0 ? Path::kCopied : t.linearPer;
    const LinearAxis *ex = entryPointer(t.linearX + static_cast<std::ptrdiff_t>(x) * per);
    const LinearAxis *ey = entryPointer(t.linearY + static_cast<std::ptrdiff_t>(y) * per);
    return foldOctavesByTwo(octaves, amp, v, rule, [&](std::int32_t i) {
      if constexpr (Path::kCopied > 0) {
        return Path::bilinearAxes(ex[i], ey[i], ctx.lattice);
      } else {
        return Path::loopBilinearAxes(ex[i], ey[i], ctx.lattice);
      }
    });
  } else {
    return Path::walkBilinear(walkStart(ctx, x, y), ctx.octaves, ctx.lattice, amp, v, rule);
  }
}

}  // namespace fraywick

namespace fraywick {

// The body over the path every processor runs, out of line like the wide
// one, so that the exits' entry function saves no registers.
template <class Body, class Path>
[[gnu::noinline]] fx::Err runBase(const EdgeContext &ctx, std::int32_t x, std::int32_t y,
                                  const fx::Pixel8 &in, fx::Pixel8 &out) {
  return Body::template run<Path>(ctx, x, y, in, out);
}

#if defined(__x86_64__)
template <class Body, class Path>
FRAYWICK_WIDE_ROUTINE fx::Err runWide(const EdgeContext &ctx, std::int32_t x, std::int32_t y,
                                      const fx::Pixel8 &in, fx::Pixel8 &out) {
  return Body::template run<Path>(ctx, x, y, in, out);
}
#endif

// A pixel routine from its body. Body::settled(in, out) takes the routine's
// exits, in their order, and says whether one settled the pixel; they run
// here, ahead of the path choice, so the pixels they settle (most of a
// frame) never enter the large wide function. Otherwise
// Body::run<Path>(ctx, x, y, in, out) does the rest, over the walk tables
// where they hold the pixel in the body's form (Body::kForm). The
// instruction set is chosen per call from a flag read with the context, a
// branch that is taken the same way for the whole render. On the wide path
// a pixel whose row reads every bicubic sample from the copies runs the
// unrolled copy of its walk (CopiedPath), picked by the row's copiedRows
// entry; the base path keeps the general tabled walk.
template <class Body>
inline fx::Err runRoutine(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                          fx::Pixel8 *out) {
  if (Body::settled(*in, *out)) return fx::kErrNone;
  const EdgeContext &ctx = *static_cast<const EdgeContext *>(refcon);
  const bool tabled = ctx.tables.form == Body::kForm && tablesCover(ctx.tables, x, y, ctx.octaves);
#if defined(__x86_64__)
  if (ctx.lattice.avx2Ready) {
    if (!tabled) return runWide<Body, WidePath>(ctx, x, y, *in, *out);
    // Indexed by the row's copied walk length; 0 is the general walk.
    using Wide = fx::Err (*)(const EdgeContext &, std::int32_t, std::int32_t, const fx::Pixel8 &,
                             fx::Pixel8 &);
    static constexpr Wide kBodies[] = {
        &runWide<Body, TabledPath<WidePath>>, &runWide<Body, CopiedPath<WidePath, 1>>,
        &runWide<Body, CopiedPath<WidePath, 2>>, &runWide<Body, CopiedPath<WidePath, 3>>,
        &runWide<Body, CopiedPath<WidePath, 4>>};
    static_assert(std::size(kBodies) == kMaxCopiedWalk + 1);
    return kBodies[ctx.tables.copiedRows[y]](ctx, x, y, *in, *out);
  }
#endif
  return tabled ? runBase<Body, TabledPath<BasePath>>(ctx, x, y, *in, *out)
                : runBase<Body, BasePath>(ctx, x, y, *in, *out);
}

}  // namespace fraywick
