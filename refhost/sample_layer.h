// The built-in sample layer, for trying effects without an input file.
#pragma once

#include <cstdint>

#include "refhost/image.h"

namespace refhost {

// A shape with soft and hard edges, colour, holes and transparent
// surroundings, defined in normalised coordinates so every size (including
// 1x1 and 0x0) shows the same picture. Deterministic.
Image makeSampleLayer(std::int32_t width, std::int32_t height);

}  // namespace refhost
