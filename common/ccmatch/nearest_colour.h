#pragma once

// From wanted colours back to device RGB: a nearest-colour search through a
// device model (a Lab list interpolated by the engine), and the smoothing of
// the colour field that a found RGB table predicts.

#include <cstddef>
#include <vector>

#include "common/ccmatch/gamut_grid.h"
#include "common/ipl/ipl_engine.h"

namespace ccmatch {

// The search over one device model. Distances are squared Euclidean
// distances of colours encoded as L * 1024, (a + 500) * 1024,
// (b + 500) * 1024, exact in 64-bit integers, so ties resolve the same way
// on every machine. Find keeps what it converted for later calls, so one
// search is not for several threads at once.
class NearestColourSearch {
public:
    explicit NearestColourSearch(const LabList& model);
    ~NearestColourSearch();
    NearestColourSearch(const NearestColourSearch&) = delete;
    NearestColourSearch& operator=(const NearestColourSearch&) = delete;

    // kOk, or the engine's result when it could not be created.
    int Result() const { return result_; }
    // The bytes whose predicted colour is nearest; kOk or kRefused.
    int Find(const Lab& wanted, Rgb8* best) const;

private:
    struct Encoded {
        std::int64_t v[3];
    };
    // Candidates with their predicted colours (three values each).
    struct Converted {
        std::vector<Rgb8> candidates;
        std::vector<std::uint32_t> colours;
        bool ready = false;
    };
    static Encoded Encode(const Lab& c);
    int Convert(Converted& pass) const;
    static void Take(const Converted& pass, const Encoded& wanted, Rgb8* best, std::int64_t* bestDistance);

    IplEngine* engine_ = nullptr;
    std::vector<std::uint32_t> table_;
    int result_;
    // The first two passes depend only on the model and on where the first
    // one ended, so every wanted colour shares them: the coarse grid, and
    // the second pass per coarse node it may start from (the last slot for
    // a search that the coarse grid did not move).
    mutable Converted coarse_;
    mutable std::vector<Converted> second_;
};

// The nearest device RGB of every wanted colour into `result` (byte values
// in u16), which must hold as many entries; kOk, kRefused or kNoMemory.
int FindNearestColours(const LabList& wanted, const LabList& model, std::vector<Rgb16>& result);

// Smoothing flags.
inline constexpr unsigned kKeepFaces = 0x2;      // no averaging across a face of the cube
inline constexpr unsigned kGreyDiagonal = 0x800;  // grey nodes average along the diagonal
inline constexpr unsigned kInPlace = 0x1000;      // read neighbours already updated

struct RelaxNode {
    std::size_t node;
    double weight;
};

// Each listed node, in order, becomes the weighted mean of itself and its
// grid neighbours. `out` starts as a copy of `in`.
void Relax(const LabList& in, LabList& out, const std::vector<RelaxNode>& nodes, unsigned flags);

// Predicts the colours of RGB table `table` (17 nodes per axis, bytes)
// through the model into `predicted` and relaxes the nodes whose predicted
// colours are roughest. kOk or the resampling's result.
int SmoothRoughness(const std::vector<Rgb16>& table, const LabList& model, double limit,
                    LabList& predicted, std::size_t maxNodes, double selfWeight, unsigned flags);

// Relaxes the shells around the grid's centre, outermost last, each with
// its weight; the centre and the grey diagonal stay.
void SmoothShells(const LabList& in, LabList& out, const double weights[8], unsigned flags);

// The roughness of every node of a predicted colour field (for tests).
std::vector<float> Roughness(const LabList& predicted);

}  // namespace ccmatch
