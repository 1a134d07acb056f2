// Resolution scaling for proxy renders.
#pragma once

#include "refhost/image.h"

namespace refhost {

// Box filter down by n (n >= 1; n < 1 acts as 1). The result is
// ceil(w / n) x ceil(h / n); each pixel averages the input pixels of its box
// (partial boxes at the right and bottom average what exists). Colour is
// averaged weighted by alpha (as premultiplied colour would be), so
// transparent pixels do not darken edges; a box with no coverage at all keeps
// the plain average of its colours. Every channel is rounded to nearest,
// halves up, in exact integer arithmetic.
Image downscaleBox(const Image &src, int n);

}  // namespace refhost
