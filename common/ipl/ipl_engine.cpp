/*
 * Builds and runs a lookup engine that sends three-component pixels through a node table.
 * IplCreate turns each axis's node positions into two tables indexed by input code, one for the
 * grid interval and one for the place in it, and composes a format word from mode, source width
 * and channel count. IplConvert picks the kernel by that word and runs it over the pixels, and
 * IplDestroy frees what the engine allocated. Axes with the same layout share tables, so views and
 * ownership are kept in separate fields.
 */
#include "common/ipl/ipl_engine.h"

#include <cstddef>
#include <new>

namespace {

// The single bits that IPL_2DLUT adds to IPL_1DLUT, and IPL_3DLUT to IPL_2DLUT.
constexpr std::uint32_t kAxis2 = 0x4000;
constexpr std::uint32_t kAxis3 = 0x2000;

// Fills the per-code tables of one axis. Node positions must start at 0,
// rise strictly and stay inside the table: the kernels index with the codes
// and weight with the fractions without any test, so a bad position here
// would become an out-of-range read or a weight above 1024 later.
std::uint32_t BuildAxis(IplEngine& engine, int axis, std::uint16_t nodes,
                        const std::uint16_t* positions, unsigned bitDepth,
                        std::uint32_t tableSize, bool hsMode)
{
    if (nodes < 2) {
        return IPL_BAD_ARGUMENT;
    }
    std::uint16_t* spread = nullptr;
    if (positions == nullptr) {
        if (bitDepth < 8 || bitDepth > 16) {
            return IPL_BAD_ARGUMENT;
        }
        spread = new (std::nothrow) std::uint16_t[nodes];
        if (spread == nullptr) {
            return IPL_NO_MEMORY;
        }
        for (unsigned m = 0; m + 1 < nodes; ++m) {
            // 17 nodes at 8 bits give 0, 16, 32 ... 240. With more nodes than codes, positions
            // repeat (300 nodes at 8 bits put the first two at 0) and the strict-rise test below
            // refuses them.
            spread[m] = static_cast<std::uint16_t>((std::uint64_t{m} << bitDepth) / (nodes - 1u));
        }
        // The last node sits on a top code, not on 2^b, which would lie outside the table at 8 and
        // 16 bits. At 10 bits it is 1023 for the program and 1020 for the gamut library; at 8 bits
        // both give 255.
        const std::uint32_t top = 1u << bitDepth;
        spread[nodes - 1] = static_cast<std::uint16_t>(
            engine.flavour == IplFlavour::Program ? top - 1 : top - (1u << (bitDepth - 8)));
        positions = spread;
    }

    std::uint32_t result = IPL_OK;
    auto* index = new (std::nothrow) std::uint16_t[tableSize]();
    // Ownership is recorded before anything else can fail, so IplDestroy frees the tables of a
    // half-built axis too.
    engine.ownedIndex[axis] = index;
    auto* fraction = index ? new (std::nothrow) std::uint16_t[tableSize]() : nullptr;
    engine.ownedFraction[axis] = fraction;
    if (index == nullptr || fraction == nullptr) {
        result = IPL_NO_MEMORY;
    } else if (positions[0] != 0 || positions[nodes - 1] >= tableSize) {
        result = IPL_BAD_ARGUMENT;
    } else {
        // Together with the test of the last position this keeps every node inside the table, and
        // it makes every interval width non-zero for the division below.
        for (unsigned m = 0; m + 1 < nodes; ++m) {
            if (positions[m + 1] <= positions[m]) {
                result = IPL_BAD_ARGUMENT;
            }
        }
    }
    if (result == IPL_OK) {
        // Every node position except the last opens its interval with
        // fraction 0; the last one closes the last interval with 1024.
        // Codes above the last position keep index 0 and fraction 0.
        const std::uint32_t last = positions[nodes - 1];
        std::uint32_t k = 0;
        std::uint32_t width = positions[1];
        std::uint32_t offset = 0;
        for (std::uint32_t code = 0; code <= last; ++code, ++offset) {
            // The last code does not open an interval: there is none after it, and positions[k +
            // 1] would be read past the end. With nodes 0, 16 ... 240, 255, code 16 starts
            // interval 1 at fraction 0, while code 255 stays in interval 15 with 15 * 1024 / 15 =
            // 1024. The index therefore never exceeds nodes - 2, and the corner one step further
            // is still a node.
            if (code == positions[k + 1] && code != last) {
                ++k;
                width = positions[k + 1] - positions[k];
                offset = 0;
            }
            index[code] = static_cast<std::uint16_t>(k);
            fraction[code] = static_cast<std::uint16_t>(hsMode ? offset * 1024u / width : offset);
        }
        // The views are set only for a complete axis; after a failure they stay null, and
        // IplConvert refuses the engine.
        engine.index[axis] = index;
        engine.fraction[axis] = fraction;
    }
    // The tables now hold all that conversion needs, so neither this spread nor a caller's
    // position array is kept.
    delete[] spread;
    return result;
}

// Copies the views but not the owned pointers, which stay null for this axis, so the tables are
// deleted once.
void ShareAxis(IplEngine& engine, int axis, int from)
{
    engine.index[axis] = engine.index[from];
    engine.fraction[axis] = engine.fraction[from];
}

// Compares the position pointers, not the codes behind them. Two null pointers match, as both mean
// the default spread; equal codes in two separate arrays do not, and that axis merely gets tables
// of its own.
bool SameAxis(const IplSetup& setup, int a, int b)
{
    return setup.nodes[a] == setup.nodes[b] && setup.positions[a] == setup.positions[b];
}

// One kernel for every element type. `Acc` is the arithmetic of the sum:
// 32-bit signed for 8/16-bit tables, 32-bit unsigned (logical shift) for
// unsigned 32-bit tables; signed 32-bit tables sum in 64 bits, which gives
// the 32-bit result for every table within the documented range and no
// undefined overflow outside it.
template <typename Src, typename Elem, typename Acc>
void Tetrahedral(const IplEngine& engine, const Src* __restrict source, Elem* __restrict out,
                 const Elem* __restrict nodes, std::uint32_t count)
{
    const IplTetrahedral kernel(engine);
    for (std::uint32_t p = 0; p < count; ++p, source += 3, out += 3) {
        kernel.Pixel<Elem, Acc>(source[0], source[1], source[2], nodes, out);
    }
}

template <typename Src, typename Elem, typename Acc>
void Run(const IplEngine& engine, const void* source, void* destination, const void* table,
         std::uint32_t count)
{
    Tetrahedral<Src, Elem, Acc>(engine, static_cast<const Src*>(source),
                                static_cast<Elem*>(destination), static_cast<const Elem*>(table),
                                count);
}

}  // namespace

std::uint32_t IplCreate(IplEngine** engine, const IplSetup* setup, IplFlavour flavour)
{
    if (engine == nullptr || *engine != nullptr || setup == nullptr) {
        return IPL_BAD_ARGUMENT;
    }
    auto* created = new (std::nothrow) IplEngine{};
    if (created == nullptr) {
        return IPL_NO_MEMORY;
    }
    *engine = created;
    // Set before the set-up is checked, because IplDestroy accepts only a tagged engine and the
    // caller must be able to free one whose creation failed.
    created->tag = IPL_TAG;
    created->flavour = flavour;

    const unsigned depth = setup->bitDepth;
    std::uint32_t source;
    std::uint32_t tableSize;
    // The table covers every value of the source element, not just 2^depth codes, so a 10-bit
    // source with stray high bits still indexes inside its 65536 entries.
    if (depth >= 1 && depth <= 8) {
        source = IPL_SRC_BYTE;
        tableSize = 256;
    } else if (depth >= 9 && depth <= 16) {
        source = IPL_SRC_WORD;
        tableSize = 65536;
    } else {
        return IPL_BAD_ARGUMENT;
    }
    const std::uint32_t mode = setup->mode;
    if ((mode & IPL_1DLUT) == 0) {
        return IPL_BAD_ARGUMENT;
    }
    const bool hs = (mode & IPL_HS_MODE) != 0;

    std::uint32_t result = BuildAxis(*created, 0, setup->nodes[0], setup->positions[0], depth,
                                     tableSize, hs);
    if (result != IPL_OK) {
        return result;
    }
    int axes = 1;
    if (mode & kAxis2) {
        if (setup->nodes[1] < 2) {
            return IPL_BAD_ARGUMENT;
        }
        if (SameAxis(*setup, 1, 0)) {
            ShareAxis(*created, 1, 0);
        } else if ((result = BuildAxis(*created, 1, setup->nodes[1], setup->positions[1], depth,
                                       tableSize, hs)) != IPL_OK) {
            return result;
        }
        ++axes;
    }
    if (mode & kAxis3) {
        if (setup->nodes[2] < 2) {
            return IPL_BAD_ARGUMENT;
        }
        if (SameAxis(*setup, 2, 0)) {
            ShareAxis(*created, 2, 0);
        } else if ((mode & kAxis2) && SameAxis(*setup, 2, 1)) {
            // Axis 2 can be shared from only when the mode has it; otherwise no tables were built
            // there.
            ShareAxis(*created, 2, 1);
        } else if ((result = BuildAxis(*created, 2, setup->nodes[2], setup->positions[2], depth,
                                       tableSize, hs)) != IPL_OK) {
            return result;
        }
        ++axes;
    }

    // For the set-up word 0x0008F104 with three channels this gives 0x8000F104, and the exclusive
    // flag below makes it 0x8001F104, one of the words IplConvert looks for.
    created->format = mode | source;
    created->channels = setup->channels;
    created->nodes[0] = setup->nodes[0];
    created->nodes[1] = (mode & kAxis2) ? setup->nodes[1] : 0;
    created->nodes[2] = (mode & kAxis3) ? setup->nodes[2] : 0;
    if (created->channels == axes && hs) {
        created->format |= IPL_EXCLUSIVE;
    }
    // Strides count nodes, with the third axis varying fastest: a 17 x 17 x 17 grid gets 289 and
    // 17. IplTetrahedral multiplies them by the three elements of a node.
    if ((mode & kAxis2) && (mode & kAxis3)) {
        created->stride1 = created->nodes[1] * created->nodes[2];
        created->stride2 = created->nodes[2];
    } else if (mode & kAxis2) {
        created->stride1 = created->nodes[1];
    }
    return IPL_OK;
}

std::uint32_t IplConvert(const IplEngine* engine, const void* source, void* destination,
                         const void* table, std::uint32_t count)
{
    if (engine == nullptr || source == nullptr || destination == nullptr || table == nullptr ||
        engine->tag != IPL_TAG) {
        return IPL_BAD_ARGUMENT;
    }
    for (int axis = 0; axis < 3; ++axis) {
        if (engine->index[axis] == nullptr || engine->fraction[axis] == nullptr) {
            return IPL_BAD_ARGUMENT;
        }
    }
    // A stride stays 0 when the engine lacks the second or third axis, and the kernels need all
    // three.
    if (engine->stride1 == 0 || engine->stride2 == 0) {
        return IPL_BAD_ARGUMENT;
    }

    const IplEngine& e = *engine;
    // Each case needs three channels, tetrahedral mode and 1/1024 fractions; the top bits select
    // the source type and the low digit the table type. Any other word leaves the destination
    // untouched.
    switch (engine->format) {
    case 0x8001F100: Run<std::uint8_t, std::uint8_t, std::int32_t>(e, source, destination, table, count); break;
    case 0x8001F101: Run<std::uint8_t, std::uint16_t, std::int32_t>(e, source, destination, table, count); break;
    case 0x8001F102: Run<std::uint8_t, std::int16_t, std::int32_t>(e, source, destination, table, count); break;
    case 0x8001F104: Run<std::uint8_t, std::uint32_t, std::uint32_t>(e, source, destination, table, count); break;
    case 0x8001F108: Run<std::uint8_t, std::int32_t, std::int64_t>(e, source, destination, table, count); break;
    case 0x4001F100: Run<std::uint16_t, std::uint8_t, std::int32_t>(e, source, destination, table, count); break;
    case 0x4001F101: Run<std::uint16_t, std::uint16_t, std::int32_t>(e, source, destination, table, count); break;
    case 0x4001F102: Run<std::uint16_t, std::int16_t, std::int32_t>(e, source, destination, table, count); break;
    case 0x4001F104:
        if (engine->flavour == IplFlavour::GamutLibrary) {
            Run<std::uint16_t, std::uint32_t, std::uint32_t>(e, source, destination, table, count);
        }
        break;
    default:
        break;
    }
    return IPL_OK;
}

std::uint32_t IplDestroy(IplEngine* engine)
{
    if (engine == nullptr || engine->tag != IPL_TAG) {
        return IPL_BAD_ARGUMENT;
    }
    // Deleting a null pointer does nothing, so shared axes and axes never built need no test.
    for (int axis = 0; axis < 3; ++axis) {
        delete[] engine->ownedIndex[axis];
        delete[] engine->ownedFraction[axis];
    }
    engine->tag = 0;
    delete engine;
    return IPL_OK;
}

// A fixed list rather than a cube root: 1000 gives 0 although it is 10 cubed.
std::uint16_t IplGridSize(std::uint32_t count)
{
    switch (count) {
    case 125: return 5;
    case 729: return 9;
    case 4096: return 16;
    case 4913: return 17;
    case 35937: return 33;
    default: return 0;
    }
}
