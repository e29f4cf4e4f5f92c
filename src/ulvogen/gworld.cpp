#include "src/ulvogen/gworld.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace ulvogen {

namespace {

// Bits a row really holds at a depth; 0 stands for 32.
uint64_t RowBits(int32_t width, int32_t depth, bool containers)
{
    const uint64_t w = static_cast<uint64_t>(width);
    switch (depth) {
    case 1: case 2: case 4: case 8: case 16: return w * static_cast<uint64_t>(depth);
    case 10: case 12: return containers ? w * 16 : w * static_cast<uint64_t>(depth);
    default: return w * 32;
    }
}

}  // namespace

size_t GWorldRowStride(int32_t width, int32_t depth, bool containers)
{
    if (width < 0) return kInvalidStride;
    const uint64_t bytes = (RowBits(width, depth, containers) + 7) / 8;
    const uint64_t stride = (bytes + 3) / 4 * 4;
    if (stride > (uint64_t{1} << 31)) return kInvalidStride;
    return static_cast<size_t>(stride);
}

size_t GWorld::RowBytes() const
{
    return static_cast<size_t>((RowBits(Width(), depth, containers) + 7) / 8);
}

void GWorld::Clear(uint8_t value) const
{
    std::memset(pixels, value, rowStride * static_cast<size_t>(Height()));
}

int OXNewGWorld(std::unique_ptr<GWorld>& out, int32_t depth, const GWorldRect& rect, bool containers,
                const GenDiagnostics& diag)
{
    out.reset();
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    const size_t stride = GWorldRowStride(width, depth, containers);
    const uint64_t total = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height < 0 ? 0 : height);
    std::unique_ptr<GWorld> world(new (std::nothrow) GWorld);
    // An empty image still gets a band (of no width), so that its section
    // is written like any other.
    if (world && height > 0 && stride != kInvalidStride && total <= (uint64_t{1} << 30)) {
        // calloc hands out fresh zero pages for large blocks, without
        // writing them.
        world->storage.reset(static_cast<uint8_t*>(std::calloc(std::max<uint64_t>(total, 1), 1)));
    }
    if (!world || !world->storage) {
        ULVOGEN_MEMORY_ERROR(diag, "OXNewGWorld failed.", ENOMEM);
        return ENOMEM;
    }
    world->self = world.get();
    world->pixels = world->storage.get();
    world->rowStride = stride;
    world->rect = rect;
    world->depth = static_cast<int16_t>(depth);
    world->containers = containers;
    out = std::move(world);
    return 0;
}

}  // namespace ulvogen
