// The interpolation engine: per-axis tables, creation failures, table
// sharing, refusals and every kernel against affine node tables (tetrahedral
// interpolation reproduces an affine function exactly, so any wrong corner,
// weight or shift shows).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "common/ipl/ipl_engine.h"

namespace {

// Destroys the engine when the test scope ends, also when an ASSERT returns early. A null engine
// is skipped because IplCreate may never have run. The check is an EXPECT since gtest's fatal
// assertions cannot be used in a destructor.
struct EngineHolder {
    IplEngine* engine = nullptr;
    ~EngineHolder()
    {
        if (engine != nullptr) {
            EXPECT_EQ(IplDestroy(engine), IPL_OK);
        }
    }
};

// In the words used by these tests the high half is the bit depth of the source, 0x8000, 0x4000
// and 0x2000 switch on axes 1 to 3, 0x0100 asks for fractions in 1/1024, and the low bits choose
// the element type of the node table. Node positions are left at the defaults of IplSetup, so a
// test that wants its own must set them afterwards.
IplSetup CubeSetup(std::uint32_t word, std::uint16_t n1, std::uint16_t n2, std::uint16_t n3)
{
    IplSetup setup;
    IplSetWord(setup, word);
    setup.channels = 3;
    setup.nodes[0] = n1;
    setup.nodes[1] = n2;
    setup.nodes[2] = n3;
    return setup;
}

// Default node positions computed here from the documented rule.
std::vector<std::uint32_t> DefaultPositions(unsigned n, unsigned bits, IplFlavour flavour)
{
    // With 8 bits and 9 nodes this gives 0, 32, ..., 224, 255. The last node leaves the even
    // spacing: Program puts it on the highest code, the gamut library on 2^bits - 2^(bits - 8),
    // which is 1020 for 10 bits and 65280 for 16. At 8 bits both rules give 255. The shift by bits
    // - 8 requires at least 8 bits, and the division requires at least two nodes.
    std::vector<std::uint32_t> positions(n);
    for (unsigned m = 0; m + 1 < n; ++m) {
        positions[m] = static_cast<std::uint32_t>((std::uint64_t{m} << bits) / (n - 1));
    }
    positions[n - 1] = flavour == IplFlavour::Program ? (1u << bits) - 1 : (1u << bits) - (1u << (bits - 8));
    return positions;
}

// One source code with the interval and the fraction expected for it, the fraction in 1/1024 of
// that interval's own width.
struct AxisCase {
    const char* name;
    IplFlavour flavour;
    std::uint16_t bits;
    std::uint16_t nodes;
    unsigned code;
    unsigned index;
    unsigned fraction;
};

TEST(IplAxisTables, CodeToIntervalAndFraction)
{
    // Fractions are truncated: code 240 lies 16 into the interval 224..255, and 16 * 1024 / 31 =
    // 528.5 gives 528. The last node is expressed as the end of the last interval, (7, 1024) and
    // not (8, 0), so that interval + 1 is still a node of the grid. Library codes above the last
    // node give (0, 0), the position of the first node.
    const AxisCase cases[] = {
        {"8-bit/9 first node", IplFlavour::Program, 8, 9, 0, 0, 0},
        {"8-bit/9 half of first interval", IplFlavour::Program, 8, 9, 16, 0, 512},
        {"8-bit/9 second node", IplFlavour::Program, 8, 9, 32, 1, 0},
        {"8-bit/9 node 224", IplFlavour::Program, 8, 9, 224, 7, 0},
        {"8-bit/9 inside last interval (width 31)", IplFlavour::Program, 8, 9, 240, 7, 528},
        {"8-bit/9 last node closes last interval", IplFlavour::Program, 8, 9, 255, 7, 1024},
        {"8-bit/9 same in the gamut library", IplFlavour::GamutLibrary, 8, 9, 255, 7, 1024},
        {"8-bit/16 node 17", IplFlavour::Program, 8, 16, 17, 1, 0},
        {"8-bit/16 node 238", IplFlavour::Program, 8, 16, 238, 14, 0},
        {"8-bit/16 254 in last interval (width 17)", IplFlavour::Program, 8, 16, 254, 14, 963},
        {"8-bit/16 last node", IplFlavour::Program, 8, 16, 255, 14, 1024},
        {"8-bit/17 node 240", IplFlavour::Program, 8, 17, 240, 15, 0},
        {"8-bit/33 code 254 (last interval 248..255)", IplFlavour::Program, 8, 33, 254, 31, 877},
        {"10-bit/9 library node 128", IplFlavour::GamutLibrary, 10, 9, 128, 1, 0},
        {"10-bit/9 library middle of last interval", IplFlavour::GamutLibrary, 10, 9, 958, 7, 512},
        {"10-bit/9 library last node 1020", IplFlavour::GamutLibrary, 10, 9, 1020, 7, 1024},
        {"10-bit/9 library beyond last node", IplFlavour::GamutLibrary, 10, 9, 1021, 0, 0},
        {"10-bit/9 library 1023", IplFlavour::GamutLibrary, 10, 9, 1023, 0, 0},
        {"10-bit/9 program 1020 inside", IplFlavour::Program, 10, 9, 1020, 7, 999},
        {"10-bit/9 program last node 1023", IplFlavour::Program, 10, 9, 1023, 7, 1024},
        {"16-bit/9 program last node", IplFlavour::Program, 16, 9, 65535, 7, 1024},
        {"16-bit/9 library last node 65280", IplFlavour::GamutLibrary, 16, 9, 65280, 7, 1024},
        {"16-bit/9 library beyond", IplFlavour::GamutLibrary, 16, 9, 65281, 0, 0},
    };
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All three axes get the same node count, so checking the tables of the first one is
        // enough here; sharing between axes has its own test.
        IplSetup setup = CubeSetup((std::uint32_t{c.bits} << 16) | 0xF104, c.nodes, c.nodes, c.nodes);
        EngineHolder holder;
        ASSERT_EQ(IplCreate(&holder.engine, &setup, c.flavour), IPL_OK);
        EXPECT_EQ(holder.engine->index[0][c.code], c.index);
        EXPECT_EQ(holder.engine->fraction[0][c.code], c.fraction);
    }
}

TEST(IplAxisTables, WithoutHsModeTheFractionIsTheRawOffset)
{
    // The word lacks 0x0100. Code 240 then keeps its plain distance from node 224, which is 16,
    // where the same code gives 528 in 1/1024 units.
    IplSetup setup = CubeSetup(0x0008F004, 9, 9, 9);
    EngineHolder holder;
    ASSERT_EQ(IplCreate(&holder.engine, &setup), IPL_OK);
    EXPECT_EQ(holder.engine->fraction[0][240], 16);
    EXPECT_EQ(holder.engine->index[0][240], 7);
    EXPECT_EQ(holder.engine->format & IPL_EXCLUSIVE, 0u);
}

TEST(IplAxisTables, GivenNodePositionsAreUsed)
{
    // The intervals have widths 10, 90 and 155, so a fraction computed from an even spacing would
    // be wrong. Code 5 is half of 0..10, and code 55 is 45 / 90 of 10..100; both give 512.
    const std::uint16_t positions[] = {0, 10, 100, 255};
    IplSetup setup = CubeSetup(0x0008F104, 4, 4, 4);
    setup.positions[0] = setup.positions[1] = setup.positions[2] = positions;
    EngineHolder holder;
    ASSERT_EQ(IplCreate(&holder.engine, &setup), IPL_OK);
    EXPECT_EQ(holder.engine->index[0][5], 0);
    EXPECT_EQ(holder.engine->fraction[0][5], 512);
    EXPECT_EQ(holder.engine->index[0][55], 1);
    EXPECT_EQ(holder.engine->fraction[0][55], 512);
    EXPECT_EQ(holder.engine->fraction[0][255], 1024);
}

// The engine keeps the low half of the setup word and replaces the bit depth above it: 0x8001 for
// an 8-bit source, 0x4001 for a 10-bit one.
TEST(IplCreate, FormatWordStridesAndGridSizes)
{
    IplSetup setup = CubeSetup(0x0008F104, 9, 5, 17);
    EngineHolder holder;
    ASSERT_EQ(IplCreate(&holder.engine, &setup), IPL_OK);
    const IplEngine& e = *holder.engine;
    EXPECT_EQ(e.tag, IPL_TAG);
    EXPECT_EQ(std::memcmp(&e.tag, "HSFM", 4), 0);
    EXPECT_EQ(e.format, 0x8001F104u);
    // Strides count nodes, not elements. Node (i, j, k) of the 9 x 5 x 17 grid is number i * 85 +
    // j * 17 + k.
    EXPECT_EQ(e.stride1, 5 * 17);
    EXPECT_EQ(e.stride2, 17);

    IplSetup word = CubeSetup(0x000AF101, 9, 9, 9);
    EngineHolder wordHolder;
    ASSERT_EQ(IplCreate(&wordHolder.engine, &word), IPL_OK);
    EXPECT_EQ(wordHolder.engine->format, 0x4001F101u);

    // With two axes the first stride is just the node count of axis 2, and the fields of the
    // absent third axis must read 0.
    IplSetup twoAxes = CubeSetup(0x0008C104, 9, 5, 0);
    twoAxes.channels = 2;
    EngineHolder twoHolder;
    ASSERT_EQ(IplCreate(&twoHolder.engine, &twoAxes), IPL_OK);
    EXPECT_EQ(twoHolder.engine->format, 0x8001C104u);
    EXPECT_EQ(twoHolder.engine->stride1, 5);
    EXPECT_EQ(twoHolder.engine->stride2, 0);
    EXPECT_EQ(twoHolder.engine->nodes[2], 0);

    // IplGridSize turns a total node count into the nodes per axis and returns 0 for counts it
    // does not accept. 728 is one short of 9 cubed. 64 is a true cube, 4 * 4 * 4, and is still
    // refused, so a plain cube root would not pass.
    const std::pair<std::uint32_t, std::uint16_t> sizes[] = {
        {125, 5}, {729, 9}, {4096, 16}, {4913, 17}, {35937, 33}, {728, 0}, {0, 0}, {64, 0}};
    for (const auto& [count, n] : sizes) {
        EXPECT_EQ(IplGridSize(count), n) << count;
    }
}

TEST(IplCreate, SharesTablesOfEqualAxesAndFreesThemOnce)
{
    // The default positions for three nodes are 0, 128, 255, so this axis has the same count and
    // the same ends but another middle. Sharing has to compare positions as well as counts.
    const std::uint16_t own[] = {0, 100, 255};
    struct Case {
        const char* name;
        std::uint16_t nodes[3];
        const std::uint16_t* positions[3];
        int axis2Source;  // axis whose tables axis 2 views, -1: its own
        int axis3Source;
    } cases[] = {
        {"all equal", {9, 9, 9}, {nullptr, nullptr, nullptr}, 0, 0},
        {"axis 3 like axis 2", {9, 5, 5}, {nullptr, nullptr, nullptr}, -1, 1},
        {"axis 3 like axis 1", {9, 5, 9}, {nullptr, nullptr, nullptr}, -1, 0},
        {"same count, other positions", {3, 3, 3}, {nullptr, own, nullptr}, -1, 0},
        {"all different", {5, 9, 17}, {nullptr, nullptr, nullptr}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IplSetup setup = CubeSetup(0x0008F101, c.nodes[0], c.nodes[1], c.nodes[2]);
        for (int a = 0; a < 3; ++a) setup.positions[a] = c.positions[a];
        EngineHolder holder;
        ASSERT_EQ(IplCreate(&holder.engine, &setup), IPL_OK);
        const IplEngine& e = *holder.engine;
        if (c.axis2Source >= 0) {
            EXPECT_EQ(e.index[1], e.index[c.axis2Source]);
            // An axis that views the tables of another must not own them too. The holder destroys
            // the engine at the end of each case, which exercises the release of shared and
            // separate tables alike.
            EXPECT_EQ(e.ownedIndex[1], nullptr);
        } else {
            EXPECT_NE(e.index[1], e.index[0]);
        }
        if (c.axis3Source >= 0) {
            EXPECT_EQ(e.index[2], e.index[c.axis3Source]);
            EXPECT_EQ(e.fraction[2], e.fraction[c.axis3Source]);
            EXPECT_EQ(e.ownedIndex[2], nullptr);
        } else {
            // An axis with its own tables must differ from both earlier axes, since it could have
            // been matched with either of them.
            EXPECT_NE(e.index[2], e.index[0]);
            EXPECT_NE(e.index[2], e.index[1]);
        }
    }
}

// A refused setup still yields an engine object. The caller has to destroy it, and until then
// IplConvert must turn it down. This differs from a missing setup pointer, where the engine
// pointer stays null.
TEST(IplCreate, RefusesBadSetupsAndLeavesAnEngineToDestroy)
{
    const std::uint16_t falling[] = {0, 128, 64};
    const std::uint16_t repeated[] = {0, 128, 128};
    const std::uint16_t offset[] = {5, 128, 255};
    const std::uint16_t tooFar[] = {0, 128, 300};
    struct Case {
        const char* name;
        IplSetup setup;
    };
    // Only axis 1 receives the given positions; the other two keep valid defaults, so a refusal
    // can be traced to the one bad array.
    auto with = [](std::uint32_t word, std::uint16_t n1, std::uint16_t n2, std::uint16_t n3,
                   const std::uint16_t* positions = nullptr) {
        IplSetup s = CubeSetup(word, n1, n2, n3);
        s.positions[0] = positions;
        return s;
    };
    // Each entry breaks one rule: depth within range, axis 1 present, at least two nodes on every
    // axis in use, positions that start at 0, rise strictly and stay within the codes. 300 nodes
    // cannot be placed on the 256 codes of an 8-bit source without repeating a position.
    const Case cases[] = {
        {"bit depth 0", with(0x0000F104, 9, 9, 9)},
        {"bit depth 17", with(0x0011F104, 9, 9, 9)},
        {"axis 1 missing", with(0x00086104, 9, 9, 9)},
        {"axis 1 with one node", with(0x0008F104, 1, 9, 9)},
        {"axis 2 with one node", with(0x0008F104, 9, 1, 9)},
        {"axis 3 without nodes", with(0x0008F104, 9, 9, 0)},
        {"default spread needs 8 bits or more", with(0x0007F104, 9, 9, 9)},
        {"positions falling", with(0x0008F104, 3, 9, 9, falling)},
        {"positions repeated", with(0x0008F104, 3, 9, 9, repeated)},
        {"positions not starting at 0", with(0x0008F104, 3, 9, 9, offset)},
        {"positions beyond the byte table", with(0x0008F104, 3, 9, 9, tooFar)},
        {"more nodes than codes", with(0x0008F104, 300, 9, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IplEngine* engine = nullptr;
        EXPECT_EQ(IplCreate(&engine, &c.setup), IPL_BAD_ARGUMENT);
        // Fatal, because the calls below need an engine to work on.
        ASSERT_NE(engine, nullptr);
        std::uint32_t in[3] = {1, 2, 3};
        std::uint32_t table[27] = {};
        std::uint32_t out[3] = {7, 7, 7};
        EXPECT_EQ(IplConvert(engine, in, out, table, 1), IPL_BAD_ARGUMENT);
        EXPECT_EQ(IplDestroy(engine), IPL_OK);
    }
}

TEST(IplCreate, RefusesMissingArgumentsAndAnEngineAlreadyPresent)
{
    IplSetup setup = CubeSetup(0x0008F104, 9, 9, 9);
    EXPECT_EQ(IplCreate(nullptr, &setup), IPL_BAD_ARGUMENT);
    IplEngine* engine = nullptr;
    // Without a setup nothing is allocated, so there is no engine to destroy here.
    EXPECT_EQ(IplCreate(&engine, nullptr), IPL_BAD_ARGUMENT);
    EXPECT_EQ(engine, nullptr);

    ASSERT_EQ(IplCreate(&engine, &setup), IPL_OK);
    IplEngine* first = engine;
    // The pointer must be null on entry. Overwriting it would lose the first engine, so the
    // refusal has to leave both the pointer and the engine's tag as they were, and the engine can
    // still be destroyed normally.
    EXPECT_EQ(IplCreate(&engine, &setup), IPL_BAD_ARGUMENT);
    EXPECT_EQ(engine, first);
    EXPECT_EQ(engine->tag, IPL_TAG);
    EXPECT_EQ(IplDestroy(engine), IPL_OK);

    EXPECT_EQ(IplDestroy(nullptr), IPL_BAD_ARGUMENT);
    // This object lives on the stack and never came from IplCreate, so IplDestroy has to recognise
    // that and refuse it instead of releasing it.
    IplEngine notAnEngine;
    EXPECT_EQ(IplDestroy(&notAnEngine), IPL_BAD_ARGUMENT);
}

TEST(IplConvert, RefusalsAndFormatsWithoutKernel)
{
    IplSetup setup = CubeSetup(0x0008F104, 2, 2, 2);
    EngineHolder holder;
    ASSERT_EQ(IplCreate(&holder.engine, &setup), IPL_OK);
    std::uint8_t in[3] = {255, 0, 128};
    // The table holds only zeros and the output starts at 7, so an output that is still 7 proves
    // that no kernel wrote to it.
    std::uint32_t table[24] = {};
    std::uint32_t out[3] = {7, 7, 7};
    EXPECT_EQ(IplConvert(nullptr, in, out, table, 1), IPL_BAD_ARGUMENT);
    EXPECT_EQ(IplConvert(holder.engine, nullptr, out, table, 1), IPL_BAD_ARGUMENT);
    EXPECT_EQ(IplConvert(holder.engine, in, nullptr, table, 1), IPL_BAD_ARGUMENT);
    EXPECT_EQ(IplConvert(holder.engine, in, out, nullptr, 1), IPL_BAD_ARGUMENT);
    // The copy carries the same table pointers as the real engine and differs only in its tag, so
    // the refusal must come from the tag. The copy is not passed to IplDestroy, because the holder
    // already releases those tables.
    IplEngine forged = *holder.engine;
    forged.tag = 0x4D465349;
    EXPECT_EQ(IplConvert(&forged, in, out, table, 1), IPL_BAD_ARGUMENT);
    // A count of zero is a success that writes nothing.
    EXPECT_EQ(IplConvert(holder.engine, in, out, table, 0), IPL_OK);
    EXPECT_EQ(out[0], 7u);

    // These setups all create an engine, yet none of them has a kernel. Fewer than three axes is
    // reported as a bad argument. The others return IPL_OK and leave the output as it was, so
    // IPL_OK alone does not tell a caller that anything was converted.
    struct Case {
        const char* name;
        std::uint32_t word;
        std::int16_t channels;
        IplFlavour flavour;
        std::uint32_t result;
    } cases[] = {
        {"two axes", 0x0008C104, 2, IplFlavour::Program, IPL_BAD_ARGUMENT},
        {"one axis", 0x00088104, 1, IplFlavour::Program, IPL_BAD_ARGUMENT},
        {"without 1/1024 positions", 0x0008F004, 3, IplFlavour::Program, IPL_OK},
        {"channels differ from axes", 0x0008F104, 4, IplFlavour::Program, IPL_OK},
        {"table of doubles", 0x0008F110, 3, IplFlavour::Program, IPL_OK},
        {"trilinear mode", 0x0008E104, 3, IplFlavour::Program, IPL_OK},
        {"16-bit source to u32 table in the program", 0x0010F104, 3, IplFlavour::Program, IPL_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IplSetup s = CubeSetup(c.word, 2, 2, 2);
        s.channels = c.channels;
        EngineHolder h;
        ASSERT_EQ(IplCreate(&h.engine, &s, c.flavour), IPL_OK);
        std::uint16_t src[3] = {1, 2, 3};
        std::uint32_t dst[3] = {7, 7, 7};
        EXPECT_EQ(IplConvert(h.engine, src, dst, table, 1), c.result);
        EXPECT_EQ(dst[0], 7u);
        EXPECT_EQ(dst[2], 7u);
    }
}

// Values affine in the node indices: v = a*i + b*j + c*k + d per channel,
// each channel with its own coefficients.
struct Affine {
    // The coefficients are the steps from node to node along axes 1, 2 and 3, and d is the value
    // at node (0, 0, 0). They are 64-bit so that sums scaled by 1024 stay exact for the 32-bit
    // tables as well.
    std::int64_t a, b, c, d;
    std::int64_t At(std::int64_t i, std::int64_t j, std::int64_t k) const { return a * i + b * j + c * k + d; }
};

// C++ division truncates toward zero, but an arithmetic right shift by 10 rounds down. For -1
// plain division gives 0; this gives -((1 + 1023) / 1024) = -1. For -1024 it gives -1 too, so
// exact multiples are not moved.
std::int64_t FloorDiv1024(std::int64_t v)
{
    return v >= 0 ? v / 1024 : -((-v + 1023) / 1024);
}

// Interval and fraction of a code, found here from the node positions.
std::pair<std::int64_t, std::int64_t> Locate(const std::vector<std::uint32_t>& positions, std::uint32_t code)
{
    // The search stops at the last interval, so the last node becomes fraction 1024 of it: code
    // 255 on nodes ..., 224, 255 gives (7, 31 * 1024 / 31). Codes above the last node are not
    // handled, and callers must stay at or below it.
    std::size_t m = 0;
    while (m + 2 < positions.size() && positions[m + 1] <= code) ++m;
    return {static_cast<std::int64_t>(m),
            static_cast<std::int64_t>(code - positions[m]) * 1024 / (positions[m + 1] - positions[m])};
}

// The word and the flavour choose the kernel; the three affine functions fill the node table, one
// per output channel. Their values must fit the table's element type at every node of the 9 x 5 x
// 17 grid.
struct KernelCase {
    const char* name;
    std::uint32_t word;
    IplFlavour flavour;
    Affine channel[3];
};

// Src and Elem must agree with the word: one-byte codes for 8 bits, two-byte codes above that, and
// the element type named by the low bits. The compiler cannot check this, so the calling test
// picks both types.
template <typename Src, typename Elem>
void CheckKernel(const KernelCase& c)
{
    // Three different counts, so that swapped axes or strides pick wrong nodes instead of passing
    // by symmetry.
    const std::uint16_t n[3] = {9, 5, 17};
    IplSetup setup = CubeSetup(c.word, n[0], n[1], n[2]);
    EngineHolder holder;
    ASSERT_EQ(IplCreate(&holder.engine, &setup, c.flavour), IPL_OK);
    const unsigned bits = c.word >> 16;

    std::vector<Elem> table(std::size_t{n[0]} * n[1] * n[2] * 3);
    // The last axis runs fastest and the three channels of a node lie together, the layout the
    // engine's strides of 85 and 17 nodes assume.
    for (int i = 0; i < n[0]; ++i)
        for (int j = 0; j < n[1]; ++j)
            for (int k = 0; k < n[2]; ++k)
                for (int ch = 0; ch < 3; ++ch)
                    table[((i * n[1] + j) * n[2] + k) * 3 + ch] = static_cast<Elem>(c.channel[ch].At(i, j, k));

    std::vector<std::uint32_t> positions[3];
    for (int a = 0; a < 3; ++a) positions[a] = DefaultPositions(n[a], bits, c.flavour);

    // Every node's own codes give the node's values.
    std::vector<Src> nodeCodes;
    std::vector<std::int64_t> nodeValues;
    for (int i = 0; i < n[0]; ++i)
        for (int j = 0; j < n[1]; ++j)
            for (int k = 0; k < n[2]; ++k) {
                nodeCodes.insert(nodeCodes.end(), {static_cast<Src>(positions[0][i]),
                                                   static_cast<Src>(positions[1][j]),
                                                   static_cast<Src>(positions[2][k])});
                for (int ch = 0; ch < 3; ++ch) nodeValues.push_back(c.channel[ch].At(i, j, k));
            }
    std::vector<Elem> out(nodeCodes.size(), Elem{});
    // The count is in points, not codes: 9 * 5 * 17 = 765 points with three codes each.
    ASSERT_EQ(IplConvert(holder.engine, nodeCodes.data(), out.data(), table.data(),
                         static_cast<std::uint32_t>(nodeCodes.size() / 3)), IPL_OK);
    // No rounding is allowed at a node. This includes the last node of each axis, which is reached
    // through fraction 1024 and must give its value in full.
    for (std::size_t v = 0; v < out.size(); ++v) {
        ASSERT_EQ(static_cast<std::int64_t>(out[v]), nodeValues[v]) << "node value " << v;
    }

    // Random points: exactly the affine value at the engine's position,
    // floored (the shift floors negative sums too).
    std::mt19937 random(12345);
    std::vector<Src> codes;
    // The upper limit is the position of the last node, not the highest code: for the 10-bit
    // library case that is 1020, and codes above it follow another rule with a test of its own.
    // The distribution works on 32-bit integers because the standard does not allow it for 8-bit
    // types.
    for (int p = 0; p < 4000; ++p)
        for (int a = 0; a < 3; ++a)
            codes.push_back(static_cast<Src>(std::uniform_int_distribution<std::uint32_t>(0, positions[a].back())(random)));
    out.assign(codes.size(), Elem{});
    ASSERT_EQ(IplConvert(holder.engine, codes.data(), out.data(), table.data(),
                         static_cast<std::uint32_t>(codes.size() / 3)), IPL_OK);
    for (std::size_t p = 0; p < codes.size() / 3; ++p) {
        std::int64_t at[3];
        for (int a = 0; a < 3; ++a) {
            auto [interval, fraction] = Locate(positions[a], codes[p * 3 + a]);
            // The position in 1/1024 of a node step. Code 240 on the 8-bit axis with 9 nodes is 7
            // * 1024 + 528 = 7696.
            at[a] = interval * 1024 + fraction;
        }
        for (int ch = 0; ch < 3; ++ch) {
            const Affine& f = c.channel[ch];
            // The constant is scaled by 1024 like the other terms, so there is a single rounding
            // at the very end. With coefficients -1, -1, -1, 0 at half a step along axis 1 the sum
            // is -512 and the result -1; truncation would give 0.
            const std::int64_t expected = FloorDiv1024(f.a * at[0] + f.b * at[1] + f.c * at[2] + f.d * 1024);
            ASSERT_EQ(static_cast<std::int64_t>(out[p * 3 + ch]), expected)
                << "point " << p << " channel " << ch;
        }
    }
}

TEST(IplConvert, EveryKernelReproducesNodesAndAffineTables)
{
    // Each set stays inside its element type at all nodes. The first u8 channel peaks at node (8,
    // 4, 16) with 80 + 48 + 112 + 3 = 243, and the lowest s16 value is 8 * 0 - 4 * 7000 - 5 =
    // -28005. Changing a coefficient or the grid in CheckKernel means checking these limits again,
    // since the cast to the table type would wrap silently.
    const Affine u8[3] = {{10, 12, 7, 3}, {0, 30, 5, 20}, {25, 0, 0, 1}};
    const Affine u16[3] = {{2000, 3000, 1500, 7}, {7000, 1, 0, 9}, {1, 1, 3000, 0}};
    const Affine s16[3] = {{-2000, 2000, -700, 500}, {1000, -7000, 3, -5}, {-1, -1, -1, 0}};
    const Affine u32[3] = {{200000, 100000, 50000, 11}, {100000, 0, 1000, 50000}, {3, 5, 7, 0}};
    const Affine s32[3] = {{-100000, 80000, -60000, 5}, {70000, -90000, 1, -3}, {-7, 0, 0, -1}};
    const KernelCase byteCases[] = {
        {"8-bit source, u8 table", 0x0008F100, IplFlavour::Program, {u8[0], u8[1], u8[2]}},
        {"8-bit source, u16 table", 0x0008F101, IplFlavour::Program, {u16[0], u16[1], u16[2]}},
        {"8-bit source, s16 table", 0x0008F102, IplFlavour::Program, {s16[0], s16[1], s16[2]}},
        {"8-bit source, u32 table", 0x0008F104, IplFlavour::Program, {u32[0], u32[1], u32[2]}},
        {"8-bit source, s32 table", 0x0008F108, IplFlavour::Program, {s32[0], s32[1], s32[2]}},
    };
    for (const KernelCase& c : byteCases) {
        SCOPED_TRACE(c.name);
        // The type arguments must be known at compile time, so the low bits of the word are mapped
        // to them here. A new element type needs a case, or its entry would run no check at all.
        switch (c.word & 0xF) {
        case 0x0: CheckKernel<std::uint8_t, std::uint8_t>(c); break;
        case 0x1: CheckKernel<std::uint8_t, std::uint16_t>(c); break;
        case 0x2: CheckKernel<std::uint8_t, std::int16_t>(c); break;
        case 0x4: CheckKernel<std::uint8_t, std::uint32_t>(c); break;
        case 0x8: CheckKernel<std::uint8_t, std::int32_t>(c); break;
        }
    }
    // All sources above 8 bits are read as 16-bit codes. The u32 table works with them only in the
    // library flavour; with Program the same word converts nothing, as the refusal test shows.
    const KernelCase wordCases[] = {
        {"16-bit source, u8 table", 0x0010F100, IplFlavour::Program, {u8[0], u8[1], u8[2]}},
        {"16-bit source, u16 table", 0x0010F101, IplFlavour::Program, {u16[0], u16[1], u16[2]}},
        {"12-bit source, s16 table", 0x000CF102, IplFlavour::Program, {s16[0], s16[1], s16[2]}},
        {"10-bit source, u16 table, library", 0x000AF101, IplFlavour::GamutLibrary, {u16[0], u16[1], u16[2]}},
        {"10-bit source, u32 table, library only", 0x000AF104, IplFlavour::GamutLibrary, {u32[0], u32[1], u32[2]}},
        {"16-bit source, u32 table, library only", 0x0010F104, IplFlavour::GamutLibrary, {u32[0], u32[1], u32[2]}},
    };
    for (const KernelCase& c : wordCases) {
        SCOPED_TRACE(c.name);
        switch (c.word & 0xF) {
        case 0x0: CheckKernel<std::uint16_t, std::uint8_t>(c); break;
        case 0x1: CheckKernel<std::uint16_t, std::uint16_t>(c); break;
        case 0x2: CheckKernel<std::uint16_t, std::int16_t>(c); break;
        case 0x4: CheckKernel<std::uint16_t, std::uint32_t>(c); break;
        }
    }
}

TEST(IplConvert, CodesBeyondTheLastNodeLieOnTheFirstNode)
{
    IplSetup setup = CubeSetup(0x000AF104, 9, 9, 9);
    EngineHolder holder;
    ASSERT_EQ(IplCreate(&holder.engine, &setup, IplFlavour::GamutLibrary), IPL_OK);
    std::vector<std::uint32_t> table(729 * 3);
    // Every element holds its own index, so an output value names the table element it was read
    // from.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint32_t>(i);
    // The first point has 1021 on axis 1, one past the library's last node 1020, and falls back to
    // node 0 there while axis 2 stays on node 8. The result is element 8 * 9 * 3 = 216. The second
    // point, at 1020 on all axes, is the last node: 728 * 3 = 2184.
    const std::uint16_t in[] = {1021, 1020, 0, 1020, 1020, 1020};
    std::uint32_t out[6] = {};
    ASSERT_EQ(IplConvert(holder.engine, in, out, table.data(), 2), IPL_OK);
    // (0, 8, 0) and (8, 8, 8)
    EXPECT_EQ(out[0], (0 * 81 + 8 * 9 + 0) * 3u);
    EXPECT_EQ(out[3], 728 * 3u);
}

}  // namespace
