#include "render/context_block.h"

#include <cstddef>
#include <new>

namespace fraywick {

namespace {

// The tables start a whole number of cache lines past the block's start,
// clear of the context. The block itself is only as aligned as the
// allocator makes it; a start 16 bytes off a line measured no slower.
constexpr std::size_t kTablesOffset = (sizeof(EdgeContext) + 63) / 64 * 64;

}  // namespace

void ContextBlockFree::operator()(EdgeContext *ctx) const noexcept {
  // The object was built by placement new in raw storage, so it is destroyed by hand before the
  // block is freed.
  ctx->~EdgeContext();
  ::operator delete(static_cast<void *>(ctx));
}

ContextBlock allocateContext(WalkForm form, std::int32_t width, std::int32_t height,
                             std::int32_t octaves) {
  const std::size_t tableBytes = walkTableBytes(form, width, height, octaves);
  if (tableBytes > 0) {
    if (void *block = ::operator new(kTablesOffset + tableBytes, std::nothrow)) {
      ContextBlock ctx(new (block) EdgeContext{});
      ctx->tables = layOutWalkTables(static_cast<unsigned char *>(block) + kTablesOffset, form,
                                     width, height, octaves);
      return ctx;
    }
  }
  // Reached when no table bytes are needed or the larger block was refused; `tables` then keeps
  // its initial empty state.
  void *block = ::operator new(sizeof(EdgeContext), std::nothrow);
  if (block == nullptr) return nullptr;
  return ContextBlock(new (block) EdgeContext{});
}

void buildWalkTables(EdgeContext &ctx) {
  if (ctx.tables.columns == 0) return;
  fillTintRows(ctx.edgeColor, ctx.partTints);
  fillWalkTables(ctx.tables, ctx.phaseX, ctx.phaseY, ctx.freqX, ctx.freqY, ctx.lattice.v,
                 ctx.lattice.avx2Ready);
}

}  // namespace fraywick
