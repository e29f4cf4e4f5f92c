// Interpolation of float-triple grids through the integer engine: the grid
// goes in as fixed point (x0 * 1000, (x1 + 500) * 100, (x2 + 500) * 100),
// which keeps L* to 0.001 and a*, b* to 0.01.

#include "common/ipl/ipl_engine.h"
#include "glissor/glissor_internal.h"

namespace pqv::gls::detail {

namespace {

// Meant for failed results: anything but IPL_NO_MEMORY, IPL_OK included, becomes GLS_ERR_ENGINE,
// so callers test for IPL_OK first.
std::uint32_t EngineStatus(std::uint32_t result)
{
    return result == IPL_NO_MEMORY ? GLS_ERR_NO_MEMORY : GLS_ERR_ENGINE;
}

// `bitDepth` must describe `Sample`: 8 with bytes, 10 with 16-bit words, as the two wrappers below
// pair them.
template <typename Sample>
std::uint32_t ConvertThroughGrid(std::uint32_t bitDepth, std::uint32_t pixelCount,
                                 const Sample* pixels, FloatTriples grid, FloatOut out)
{
    // One size serves all three axes, so the grid has to be a cube, such as the 729 nodes of a
    // gamut or the 4096 of a table.
    const std::uint16_t n = IplGridSize(grid.count);
    auto values = TryAllocate<std::uint32_t>(std::size_t{grid.count} * 3);
    auto results = TryAllocate<std::uint32_t>(std::size_t{pixelCount} * 3);
    if (!values || !results) {
        return GLS_ERR_NO_MEMORY;
    }

    IplSetup setup;
    IplSetWord(setup, (bitDepth << 16) | 0xF104);
    setup.channels = 3;
    setup.nodes[0] = setup.nodes[1] = setup.nodes[2] = n;
    IplEngine* engine = nullptr;
    std::uint32_t result = IplCreate(&engine, &setup, IplFlavour::GamutLibrary);
    if (result != IPL_OK) {
        // A failed create may still have set the pointer, so it is released here before the status
        // goes back.
        if (engine != nullptr) {
            IplDestroy(engine);
        }
        return EngineStatus(result);
    }

    // The offset of 500 keeps negative a*, b* representable as unsigned. The node (50.5, -20.25,
    // 0) goes in as 50500, 47975, 50000. The casts truncate, and a value below the offset range
    // would make them undefined.
    for (std::uint32_t i = 0; i < grid.count; ++i) {
        const float* x = grid.values + std::size_t{i} * 3;
        values[i * 3 + 0] = static_cast<std::uint32_t>(x[0] * 1000.0f);
        values[i * 3 + 1] = static_cast<std::uint32_t>((x[1] + 500.0f) * 100.0f);
        values[i * 3 + 2] = static_cast<std::uint32_t>((x[2] + 500.0f) * 100.0f);
    }

    result = IplConvert(engine, pixels, results.get(), values.get(), pixelCount);
    if (result != IPL_OK) {
        IplDestroy(engine);
        return EngineStatus(result);
    }
    // Undoes the scaling above: 50500 gives 50.5 and 47975 gives 479.75 - 500 = -20.25.
    for (std::size_t i = 0; i < std::size_t{pixelCount} * 3; i += 3) {
        out.values[i + 0] = static_cast<float>(static_cast<double>(results[i + 0])) / 1000.0f - 0.0f;
        out.values[i + 1] = static_cast<float>(static_cast<double>(results[i + 1])) / 100.0f - 500.0f;
        out.values[i + 2] = static_cast<float>(static_cast<double>(results[i + 2])) / 100.0f - 500.0f;
    }
    // A failed destroy is reported as an engine error although `out` has been filled by then.
    return IplDestroy(engine) == IPL_OK ? GLS_OK : GLS_ERR_ENGINE;
}

}  // namespace

std::uint32_t ConvertRgb8ToLab(Rgb8Run pixels, FloatTriples grid, FloatOut out)
{
    return ConvertThroughGrid(8, pixels.count, pixels.pixels, grid, out);
}

std::uint32_t ConvertRgb10ToLab(Rgb10Run pixels, FloatTriples grid, FloatOut out)
{
    return ConvertThroughGrid(10, pixels.count, pixels.pixels, grid, out);
}

}  // namespace pqv::gls::detail
