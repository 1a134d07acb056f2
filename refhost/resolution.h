// Resolution scaling for proxy renders.
#pragma once

#include "refhost/image.h"

namespace refhost {

// Box filter down by n (n >= 1; n < 1 acts as 1). The result is
// ceil(w / n) x ceil(h / n); each pixel averages the input pixels of its box
// (partial boxes at the right and bottom average what exists). Colour is
// averaged weighted by alpha, so transparent pixels do not darken edges; each
// channel is rounded to nearest.
Image downscaleBox(const Image &src, int n);

}  // namespace refhost
