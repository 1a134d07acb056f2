// The render's one heap block: the EdgeContext, lattice inline, followed by
// the walk tables its `tables` field points into.
#pragma once

#include <cstdint>
#include <memory>

#include "render/edge_context.h"
#include "render/walk_tables.h"

namespace fraywick {

struct ContextBlockFree {
  void operator()(EdgeContext *ctx) const noexcept;
};

using ContextBlock = std::unique_ptr<EdgeContext, ContextBlockFree>;

// A value-initialised context with room for the walk tables of a
// width x height frame, laid out but not filled (buildWalkTables fills
// them). Should that larger block be refused, the context comes without
// tables; null only when not even that can be had.
ContextBlock allocateContext(WalkForm form, std::int32_t width, std::int32_t height,
                             std::int32_t octaves);

// Fills the tables from the context's phases, frequencies, octave count,
// lattice and Edge Color, so it runs once those are final. A context
// without tables is left as it is.
void buildWalkTables(EdgeContext &ctx);

}  // namespace fraywick
