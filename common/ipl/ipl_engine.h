#pragma once

// Table-driven tetrahedral interpolation of three-component pixels through a
// three-dimensional node table, in integer arithmetic. Creation precomputes,
// for every input code of every axis, the grid interval and the position in
// it (in 1/1024); conversion then needs only lookups, multiplications and a
// shift per channel. The main program and the gamut image library both link
// this module; they differ only in `IplFlavour`.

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
