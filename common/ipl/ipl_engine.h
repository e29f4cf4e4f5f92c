#pragma once

// Table-driven tetrahedral interpolation of three-component pixels through a
// three-dimensional node table, in integer arithmetic. Creation precomputes,
// for every input code of every axis, the grid interval and the position in
// it (in 1/1024); conversion then needs only lookups, multiplications and a
// shift per channel. The main program and the gamut image library both link
// this module; they differ only in `IplFlavour`.

#include <cstddef>
#include <cstdint>

// Mode flags (low half of the set-up word) and the flags IplCreate adds.
inline constexpr std::uint32_t IPL_1DLUT = 0x8000;
inline constexpr std::uint32_t IPL_2DLUT = 0xC000;
inline constexpr std::uint32_t IPL_3DLUT = 0xE000;
inline constexpr std::uint32_t IPL_TETRA = 0xF000;
inline constexpr std::uint32_t IPL_HS_MODE = 0x0100;
inline constexpr std::uint32_t IPL_DBLTBL = 0x0010;
inline constexpr std::uint32_t IPL_S32TBL = 0x0008;
inline constexpr std::uint32_t IPL_U32TBL = 0x0004;
inline constexpr std::uint32_t IPL_S16TBL = 0x0002;
inline constexpr std::uint32_t IPL_U16TBL = 0x0001;
inline constexpr std::uint32_t IPL_EXCLUSIVE = 0x00010000;
inline constexpr std::uint32_t IPL_SRC_WORD = 0x40000000;
inline constexpr std::uint32_t IPL_SRC_BYTE = 0x80000000;

// Results of IplCreate / IplConvert / IplDestroy.
inline constexpr std::uint32_t IPL_OK = 0;
inline constexpr std::uint32_t IPL_BAD_ARGUMENT = 1;
inline constexpr std::uint32_t IPL_NO_MEMORY = 2;

// "HSFM" in memory order.
inline constexpr std::uint32_t IPL_TAG = 0x4D465348;

struct IplSetup {
    std::uint16_t mode = 0;      // mode flags
    std::uint16_t bitDepth = 0;  // of the source components, 1..16
    std::int16_t channels = 0;
    std::uint16_t nodes[3] = {0, 0, 0};
    // Input codes of the nodes of each axis (strictly increasing, first 0),
    // or null for the default even spread.
    const std::uint16_t* positions[3] = {nullptr, nullptr, nullptr};
};

// Callers state mode and bit depth as one word, bit depth in the upper half
// (0x0008F104: 8-bit source, tetrahedral, 1/1024 positions, u32 table).
inline void IplSetWord(IplSetup& setup, std::uint32_t word)
{
    setup.mode = static_cast<std::uint16_t>(word & 0xFFFF);
    setup.bitDepth = static_cast<std::uint16_t>(word >> 16);
}

// The two users of the engine. They differ in where the default spread puts
// the last node for sources deeper than 8 bits (2^b - 1 in the program,
// 2^b - 2^(b-8) in the gamut image library, whose 10-bit scale ends at 1020)
// and in one kernel that only the gamut image library has (16-bit source,
// unsigned 32-bit table).
enum class IplFlavour { Program, GamutLibrary };

struct IplEngine {
    std::uint32_t tag = 0;
    std::uint32_t format = 0;
    std::int16_t channels = 0;
    std::uint16_t nodes[3] = {0, 0, 0};
    std::int32_t stride1 = 0;
    std::int32_t stride2 = 0;
    // Per-axis views; axes 2 and 3 may view the tables of an earlier axis.
    const std::uint16_t* index[3] = {nullptr, nullptr, nullptr};
    // In 1/1024 of the interval with IPL_HS_MODE, else the raw offset in it.
    const std::uint16_t* fraction[3] = {nullptr, nullptr, nullptr};
    // What this engine allocated, so that shared tables are freed once.
    std::uint16_t* ownedIndex[3] = {nullptr, nullptr, nullptr};
    std::uint16_t* ownedFraction[3] = {nullptr, nullptr, nullptr};
    IplFlavour flavour = IplFlavour::Program;
};

// The tetrahedral kernel of a three-dimensional engine, its tables taken
// out once for a run of pixels. IplConvert converts with it; a caller that
// weighs each result as it comes (a search) calls it pixel by pixel rather
// than converting a batch into a buffer first.
struct IplTetrahedral {
    explicit IplTetrahedral(const IplEngine& engine)
        : index{engine.index[0], engine.index[1], engine.index[2]},
          fraction{engine.fraction[0], engine.fraction[1], engine.fraction[2]},
          stride{std::ptrdiff_t{engine.stride1} * 3, std::ptrdiff_t{engine.stride2} * 3, 3}
    {
    }

    // Where code `code` of axis `axis` puts the interval's first corner, in
    // table elements, and how far into the interval it lies (in 1/1024).
    // The corner of a pixel is nodes + the sum of its three offsets.
    std::ptrdiff_t Offset(int axis, unsigned code) const { return index[axis][code] * stride[axis]; }
    int Fraction(int axis, unsigned code) const { return fraction[axis][code]; }

    // The four corners that weigh in a pixel and their weights (in 1/1024).
    template <typename Elem>
    struct Corners {
        const Elem* origin;
        std::ptrdiff_t second, third, far;
        int w0, w1, w2, w3;
    };

    // The corners of the pixel whose first corner is `origin` and whose
    // fractions are f1, f2, f3.
    template <typename Elem>
    Corners<Elem> Weigh(const Elem* origin, int f1, int f2, int f3) const
    {
        constexpr int kOne = 1024;
        const std::ptrdiff_t s1 = stride[0];
        const std::ptrdiff_t s2 = stride[1];
        constexpr std::ptrdiff_t s3 = 3;
        Corners<Elem> at;
        at.origin = origin;
        at.far = s1 + s2 + s3;
        // Walk from corner (0,0,0) to (1,1,1) along the axes in decreasing
        // order of their fractions; each corner weighs the drop at its step.
        if (f1 < f2) {
            if (f2 < f3) {
                at.w0 = kOne - f3; at.second = s3; at.w1 = f3 - f2; at.third = s2 + s3; at.w2 = f2 - f1; at.w3 = f1;
            } else if (f3 < f1) {
                at.w0 = kOne - f2; at.second = s2; at.w1 = f2 - f1; at.third = s1 + s2; at.w2 = f1 - f3; at.w3 = f3;
            } else {
                at.w0 = kOne - f2; at.second = s2; at.w1 = f2 - f3; at.third = s2 + s3; at.w2 = f3 - f1; at.w3 = f1;
            }
        } else if (f2 < f3) {
            if (f3 < f1) {
                at.w0 = kOne - f1; at.second = s1; at.w1 = f1 - f3; at.third = s1 + s3; at.w2 = f3 - f2; at.w3 = f2;
            } else {
                at.w0 = kOne - f3; at.second = s3; at.w1 = f3 - f1; at.third = s1 + s3; at.w2 = f1 - f2; at.w3 = f2;
            }
        } else {
            at.w0 = kOne - f1; at.second = s1; at.w1 = f1 - f2; at.third = s1 + s2; at.w2 = f2 - f3; at.w3 = f3;
        }
        return at;
    }

    // Channel `ch` of a weighed pixel; `Acc` is the sum's arithmetic (see
    // IplConvert's kernels).
    template <typename Elem, typename Acc>
    static Elem Channel(const Corners<Elem>& at, int ch)
    {
        const Acc sum = static_cast<Acc>(at.w0) * static_cast<Acc>(at.origin[ch]) +
                        static_cast<Acc>(at.w1) * static_cast<Acc>(at.origin[at.second + ch]) +
                        static_cast<Acc>(at.w2) * static_cast<Acc>(at.origin[at.third + ch]) +
                        static_cast<Acc>(at.w3) * static_cast<Acc>(at.origin[at.far + ch]);
        return static_cast<Elem>(sum >> 10);
    }

    // The pixel (c1, c2, c3) through `nodes` (three elements per node) into
    // out[0..2].
    template <typename Elem, typename Acc>
    void Pixel(unsigned c1, unsigned c2, unsigned c3, const Elem* __restrict nodes, Elem* __restrict out) const
    {
        const Corners<Elem> at = Weigh(nodes + Offset(0, c1) + Offset(1, c2) + Offset(2, c3), Fraction(0, c1),
                                       Fraction(1, c2), Fraction(2, c3));
        for (int ch = 0; ch < 3; ++ch) out[ch] = Channel<Elem, Acc>(at, ch);
    }

    const std::uint16_t* index[3];
    const std::uint16_t* fraction[3];
    std::ptrdiff_t stride[3];  // in table elements
};

// Creates an engine into *engine, which must be null. The engine is stored
// there right after it is allocated, so after any result except a failed
// allocation of the engine itself the caller must pass it to IplDestroy.
std::uint32_t IplCreate(IplEngine** engine, const IplSetup* setup,
                        IplFlavour flavour = IplFlavour::Program);

// Converts `count` pixels of three components from `source` into
// `destination` through `table`; element types follow the engine's format
// word. A format word without a kernel converts nothing and returns 0.
std::uint32_t IplConvert(const IplEngine* engine, const void* source, void* destination,
                         const void* table, std::uint32_t count);

// Frees the engine and its tables. The caller's pointer is not cleared.
std::uint32_t IplDestroy(IplEngine* engine);

// Nodes per axis of a cubic grid of `count` points (125, 729, 4096, 4913,
// 35937); 0 for any other count.
std::uint16_t IplGridSize(std::uint32_t count);
