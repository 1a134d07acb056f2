#include "refhost/sample_layer.h"

#include <algorithm>
#include <cmath>

// The picture must be the same on every machine and compiler: only + - * /
// and sqrt (all correctly rounded), and no fused multiply-add.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace refhost {
namespace {

double clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

double smoothStep(double t) {
  return t * t * (3.0 - 2.0 * t);
}

// Coverage of a disc with a linear edge ramp of the given width.
double discCoverage(double px, double py, double cx, double cy, double radius, double ramp) {
  const double dx = px - cx;
  const double dy = py - cy;
  const double d = std::sqrt(dx * dx + dy * dy) - radius;
  return clamp01(0.5 - d / ramp);
}

std::uint8_t toByte(double unit) {
  const double v = clamp01(unit) * 255.0;
  const auto whole = static_cast<int>(v);
  return static_cast<std::uint8_t>(whole + (v - whole >= 0.5 ? 1 : 0));
}

// The layer at a point of the shape's frame: x right, y down, the unit disc
// spanning the image's shorter side.
fx::Pixel8 shade(double px, double py) {
  const double r = std::sqrt(px * px + py * py);
  // A rounded five-pointed star, one point up: the radius follows
  // cos(5 theta), theta measured from straight up, written as the
  // Chebyshev polynomial of cos(theta) so no trigonometry is needed.
  const double c = r > 0.0 ? -py / r : 1.0;
  const double c2 = c * c;
  const double cos5 = c * (16.0 * c2 * c2 - 20.0 * c2 + 5.0);
  const double starRadius = 0.60 + 0.16 * cos5;
  // Soft outer edge: a feather of 0.06 across the outline.
  const double star = smoothStep(clamp01(0.5 - (r - starRadius) / 0.06));
  // Holes: a round one at the centre and a smaller one in the top point,
  // each with an anti-aliased edge.
  const double centreHole = 1.0 - discCoverage(px, py, 0.0, 0.0, 0.17, 0.02);
  const double topHole = 1.0 - discCoverage(px, py, 0.0, -0.47, 0.07, 0.015);
  // Hard edge: a rectangular slot cut up from the bottom, no ramp at all.
  const bool slot = px > -0.07 && px < 0.07 && py > 0.30;
  const double coverage = slot ? 0.0 : star * centreHole * topHole;

  fx::Pixel8 p;
  p.alpha = toByte(coverage);
  if (p.alpha == 0) {
    return p;
  }
  // Warm at the top, cool at the bottom, a sideways tint, darker outwards.
  const double t = clamp01((py + 0.8) / 1.6);
  const double u = clamp01((px + 0.8) / 1.6);
  const double light = 1.0 - 0.3 * r;
  p.red = toByte((0.98 - 0.30 * t) * light);
  p.green = toByte((0.78 - 0.62 * t + 0.12 * u) * light);
  p.blue = toByte((0.12 + 0.55 * t + 0.25 * t * u) * light);
  return p;
}

}  // namespace

Image makeSampleLayer(std::int32_t width, std::int32_t height) {
  Image image(width, height);
  const std::int32_t w = image.width();
  const std::int32_t h = image.height();
  if (w == 0 || h == 0) {
    return image;
  }
  const double halfW = 0.5 * w;
  const double halfH = 0.5 * h;
  const double unit = 0.5 * std::min(w, h);
  for (std::int32_t y = 0; y < h; ++y) {
    fx::Pixel8 *row = image.row(y);
    const double py = (y + 0.5 - halfH) / unit;
    for (std::int32_t x = 0; x < w; ++x) {
      row[x] = shade((x + 0.5 - halfW) / unit, py);
    }
  }
  return image;
}

}  // namespace refhost
