#include "common/ccmatch/nearest_colour.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ccmatch {

namespace {

// Step of each refinement pass; pass 0 is the coarse 7^3 grid.
constexpr int StepOfPass(int pass)
{
    return pass == 0 ? 0 : pass == 1 ? 14 : pass == 2 ? 5 : pass <= 87 ? 1 : 0;
}
constexpr int kLastPass = 88;
constexpr std::uint8_t kCoarse[7] = {3, 45, 87, 129, 171, 213, 255};

std::uint32_t EncodeValue(double v)
{
    if (!(v > 0.0)) return 0;
    return v >= 4194303.0 ? 4194303u : static_cast<std::uint32_t>(v);
}

bool Same(Rgb8 x, Rgb8 y)
{
    return x.c[0] == y.c[0] && x.c[1] == y.c[1] && x.c[2] == y.c[2];
}

}  // namespace

NearestColourSearch::Encoded NearestColourSearch::Encode(const Lab& c)
{
    return {{EncodeValue(double{c.L} * 1024.0), EncodeValue((double{c.a} + 500.0) * 1024.0),
             EncodeValue((double{c.b} + 500.0) * 1024.0)}};
}

NearestColourSearch::NearestColourSearch(const LabList& model)
{
    IplSetup setup;
    IplSetWord(setup, 0x0008F104);
    setup.channels = 3;
    setup.nodes[0] = setup.nodes[1] = setup.nodes[2] = static_cast<std::uint16_t>(GridSize(model.size()));
    const std::uint32_t created = IplCreate(&engine_, &setup);
    result_ = created == IPL_OK ? kOk : created == IPL_NO_MEMORY ? kNoMemory : kRefused;
    table_.resize(model.size() * 3);
    for (std::size_t k = 0; k < model.size(); ++k) {
        const Encoded e = Encode(model[k]);
        for (int c = 0; c < 3; ++c) table_[k * 3 + c] = static_cast<std::uint32_t>(e.v[c]);
    }
}

NearestColourSearch::~NearestColourSearch()
{
    if (engine_ != nullptr) IplDestroy(engine_);
}

int NearestColourSearch::Convert(Converted& pass) const
{
    pass.colours.resize(pass.candidates.size() * 3);
    pass.ready = IplConvert(engine_, pass.candidates.data(), pass.colours.data(), table_.data(),
                            static_cast<std::uint32_t>(pass.candidates.size())) == IPL_OK;
    return pass.ready ? kOk : kRefused;
}

// Takes each candidate strictly nearer than the best so far, in order. The
// best itself is no exception: its distance is the best distance, and that
// is not strictly nearer.
void NearestColourSearch::Take(const Converted& pass, const Encoded& wanted, Rgb8* best, std::int64_t* bestDistance)
{
    std::int64_t nearest = *bestDistance;
    const std::uint32_t* colour = pass.colours.data();
    for (std::size_t i = 0; i < pass.candidates.size(); ++i, colour += 3) {
        std::int64_t d = 0;
        for (int c = 0; c < 3; ++c) {
            const std::int64_t diff = std::int64_t{colour[c]} - wanted.v[c];
            d += diff * diff;
        }
        if (d < nearest) {
            nearest = d;
            *best = pass.candidates[i];
        }
    }
    *bestDistance = nearest;
}

namespace {

// The values a pass offers on each channel, rising, each once. A pass's
// candidates are every combination of them, the first channel outermost.
struct PassValues {
    std::uint8_t value[3][7];
    int count[3];
};

PassValues CoarseValues()
{
    PassValues values;
    for (int ch = 0; ch < 3; ++ch) {
        std::copy(std::begin(kCoarse), std::end(kCoarse), values.value[ch]);
        values.count[ch] = 7;
    }
    return values;
}

// base + (o - 3) * step for o = 0..6, clamped to the byte range. Clamping
// repeats a value only next to itself, and a repeated candidate cannot be
// strictly nearer than its first appearance, so each value is kept once.
PassValues ValuesAround(Rgb8 base, int step)
{
    PassValues values;
    for (int ch = 0; ch < 3; ++ch) {
        int count = 0;
        for (int o = 0; o < 7; ++o) {
            const auto v = static_cast<std::uint8_t>(std::clamp(base.c[ch] + (o - 3) * step, 0, 255));
            if (count == 0 || values.value[ch][count - 1] != v) values.value[ch][count++] = v;
        }
        values.count[ch] = count;
    }
    return values;
}

// The earlier passes of one search: per channel and byte value a bit for
// each pass that offered the value on that channel. A candidate all of
// whose values one earlier pass offered was that pass's candidate too.
// Passes beyond the first 64 are still searched, only not remembered.
class EarlierPasses {
public:
    void Add(const PassValues& values)
    {
        if (count_ == 64) return;
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < values.count[ch]; ++i) offered_[ch][values.value[ch][i]] |= std::uint64_t{1} << count_;
        ++count_;
    }
    std::uint64_t Offered(int ch, std::uint8_t value) const { return offered_[ch][value]; }

private:
    std::uint64_t offered_[3][256] = {};
    int count_ = 0;
};

// The candidates of `values` in order, without those that an earlier pass
// offered: their colours were compared then, and the best since is at
// least as near, so none of them could be taken.
void Candidates(const PassValues& values, const EarlierPasses& earlier, std::vector<Rgb8>& out)
{
    out.clear();
    for (int i = 0; i < values.count[0]; ++i)
        for (int j = 0; j < values.count[1]; ++j) {
            const std::uint64_t both = earlier.Offered(0, values.value[0][i]) & earlier.Offered(1, values.value[1][j]);
            for (int k = 0; k < values.count[2]; ++k) {
                if ((both & earlier.Offered(2, values.value[2][k])) != 0) continue;
                out.push_back({{values.value[0][i], values.value[1][j], values.value[2][k]}});
            }
        }
}

// Weighs the candidates of `values` as Candidates lists them, each
// converted as it comes, and takes each one strictly nearer than the best
// so far: the choice Take makes on the converted list, without the list.
void Scan(const IplTetrahedral& kernel, const std::uint32_t* table, const PassValues& values,
          const EarlierPasses& earlier, const std::int64_t wanted[3], Rgb8* best, std::int64_t* bestDistance)
{
    // Each value's share of the corner and its fraction, looked up once
    // for the pass rather than once per candidate.
    std::ptrdiff_t offset[3][7];
    int fraction[3][7];
    std::uint64_t offered[3][7];
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < values.count[ch]; ++i) {
            offset[ch][i] = kernel.Offset(ch, values.value[ch][i]);
            fraction[ch][i] = kernel.Fraction(ch, values.value[ch][i]);
            offered[ch][i] = earlier.Offered(ch, values.value[ch][i]);
        }
    std::int64_t nearest = *bestDistance;
    for (int i = 0; i < values.count[0]; ++i)
        for (int j = 0; j < values.count[1]; ++j) {
            const std::uint64_t both = offered[0][i] & offered[1][j];
            const std::uint32_t* row = table + offset[0][i] + offset[1][j];
            for (int k = 0; k < values.count[2]; ++k) {
                if ((both & offered[2][k]) != 0) continue;
                const auto at = kernel.Weigh(row + offset[2][k], fraction[0][i], fraction[1][j], fraction[2][k]);
                // The whole sum every time: stopping once a channel or two
                // exceed the best costs more in mispredicted branches than
                // the channels left out.
                std::int64_t d = 0;
                for (int c = 0; c < 3; ++c) {
                    const std::int64_t diff =
                        std::int64_t{IplTetrahedral::Channel<std::uint32_t, std::uint32_t>(at, c)} - wanted[c];
                    d += diff * diff;
                }
                if (d < nearest) {
                    nearest = d;
                    *best = {{values.value[0][i], values.value[1][j], values.value[2][k]}};
                }
            }
        }
    *bestDistance = nearest;
}

}  // namespace

int NearestColourSearch::Find(const Lab& wanted, Rgb8* best) const
{
    if (result_ != kOk) return result_;
    const Encoded w = Encode(wanted);
    *best = {{0, 0, 0}};
    std::int64_t bestDistance = 0;
    for (int c = 0; c < 3; ++c) {
        const std::int64_t diff = std::int64_t{table_[c]} - w.v[c];
        bestDistance += diff * diff;
    }

    EarlierPasses earlier;
    const PassValues coarse = CoarseValues();
    if (!coarse_.ready) {
        Candidates(coarse, earlier, coarse_.candidates);
        if (Convert(coarse_) != kOk) return kRefused;
    }
    Take(coarse_, w, best, &bestDistance);
    earlier.Add(coarse);

    const IplTetrahedral kernel(*engine_);
    bool changed = true;
    for (int pass = 1; pass <= kLastPass; ++pass) {
        if (pass > 1 && StepOfPass(pass - 1) == 1 && !changed) break;
        const PassValues values = ValuesAround(*best, StepOfPass(pass));
        const Rgb8 before = *best;
        if (pass == 1) {
            // The coarse node the search stands on, or the last slot.
            std::size_t slot = 343;
            if (!Same(*best, Rgb8{{0, 0, 0}})) {
                slot = 0;
                for (int ch = 0; ch < 3; ++ch) slot = slot * 7 + (best->c[ch] - kCoarse[0]) / (kCoarse[1] - kCoarse[0]);
            }
            second_.resize(344);
            Converted& second = second_[slot];
            if (!second.ready) {
                Candidates(values, earlier, second.candidates);
                if (Convert(second) != kOk) return kRefused;
            }
            Take(second, w, best, &bestDistance);
        } else {
            Scan(kernel, table_.data(), values, earlier, w.v, best, &bestDistance);
        }
        changed = !Same(before, *best);
        earlier.Add(values);
    }
    return kOk;
}

int FindNearestColours(const LabList& wanted, const LabList& model, std::vector<Rgb16>& result)
{
    if (result.size() != wanted.size()) {
        return kRefused;
    }
    const NearestColourSearch search(model);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        Rgb8 best;
        const int r = search.Find(wanted[i], &best);
        if (r != kOk) return r;
        result[i] = {{best.c[0], best.c[1], best.c[2]}};
    }
    return kOk;
}

void Relax(const LabList& in, LabList& out, const std::vector<RelaxNode>& nodes, unsigned flags)
{
    out = in;
    const int n = GridSize(in.size());
    const LabList& source = (flags & kInPlace) ? out : in;
    auto at = [n](int i, int j, int k) { return (std::size_t(i) * n + j) * n + k; };
    for (const RelaxNode& node : nodes) {
        const int idx[3] = {static_cast<int>(node.node / (std::size_t(n) * n)), static_cast<int>(node.node / n % n),
                            static_cast<int>(node.node % n)};
        const double w = node.weight;
        const Lab& self = source[node.node];
        double sum[3] = {w * self.L, w * self.a, w * self.b};
        double count = w;
        auto add = [&](std::size_t k) {
            sum[0] += source[k].L;
            sum[1] += source[k].a;
            sum[2] += source[k].b;
            count += 1;
        };
        const bool grey = idx[0] == idx[1] && idx[1] == idx[2];
        if ((flags & kGreyDiagonal) && grey && idx[0] > 0 && idx[0] < n - 1) {
            add(at(idx[0] - 1, idx[0] - 1, idx[0] - 1));
            add(at(idx[0] + 1, idx[0] + 1, idx[0] + 1));
        } else {
            for (int axis = 0; axis < 3; ++axis) {
                for (int step : {-1, 1}) {
                    int moved[3] = {idx[0], idx[1], idx[2]};
                    moved[axis] += step;
                    if (moved[axis] < 0 || moved[axis] >= n) continue;
                    const bool onFace = idx[axis] == 0 || idx[axis] == n - 1;
                    if (onFace && (flags & kKeepFaces)) continue;
                    add(at(moved[0], moved[1], moved[2]));
                }
            }
        }
        if (std::fabs(count) <= 1e-6) continue;
        out[node.node] = {static_cast<float>(sum[0] / count), static_cast<float>(sum[1] / count),
                          static_cast<float>(sum[2] / count)};
    }
}

std::vector<float> Roughness(const LabList& p)
{
    const int n = GridSize(p.size());
    std::vector<float> rough(p.size(), 0.0f);
    auto at = [n](int i, int j, int k) { return (std::size_t(i) * n + j) * n + k; };
    auto line = [&](auto node) {
        for (int m = 1; m + 1 < n; ++m) {
            const Lab& prev = p[node(m - 1)];
            const Lab& cur = p[node(m)];
            const Lab& next = p[node(m + 1)];
            const float ddL = std::fabs((next.L - cur.L) - (cur.L - prev.L));
            const float dda = std::fabs((next.a - cur.a) - (cur.a - prev.a));
            const float ddb = std::fabs((next.b - cur.b) - (cur.b - prev.b));
            const float value = ddL + (dda + ddb) / (0.4f * std::sqrt(cur.a * cur.a + cur.b * cur.b) + 1.0f);
            float& slot = rough[node(m)];
            slot = std::max(slot, value);
        }
    };
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y) line([&](int m) { return at(x, y, m); });
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y) line([&](int m) { return at(x, m, y); });
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y) line([&](int m) { return at(m, x, y); });
    const int e = n - 1;
    line([&](int k) { return at(k, k, k); });
    line([&](int k) { return at(k, e, k); });
    line([&](int k) { return at(k, k, e); });
    line([&](int k) { return at(e, k, k); });
    line([&](int k) { return at(k, k, 0); });
    line([&](int k) { return at(k, 0, k); });
    line([&](int k) { return at(0, k, k); });
    for (int k = 0; k < n; ++k) rough[at(k, k, k)] = 0.0f;
    return rough;
}

int SmoothRoughness(const std::vector<Rgb16>& table, const LabList& model, double limit, LabList& predicted,
                    std::size_t maxNodes, double selfWeight, unsigned flags)
{
    std::vector<Rgb8> bytes(table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        for (int c = 0; c < 3; ++c) bytes[i].c[c] = static_cast<std::uint8_t>(std::min<int>(table[i].c[c], 255));
    const int result = ResampleLab(bytes, model, predicted);
    if (result != kOk) return result;

    const std::vector<float> rough = Roughness(predicted);
    std::vector<std::size_t> order(rough.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return rough[x] > rough[y]; });
    std::vector<RelaxNode> taken;
    for (std::size_t node : order) {
        if (!(rough[node] >= limit) || taken.size() >= maxNodes) break;
        taken.push_back({node, selfWeight});
    }
    LabList relaxed;
    Relax(predicted, relaxed, taken, flags);
    predicted = std::move(relaxed);
    return kOk;
}

void SmoothShells(const LabList& in, LabList& out, const double weights[8], unsigned flags)
{
    const int n = GridSize(in.size());
    std::vector<RelaxNode> nodes;
    for (int c = n - n / 2; c <= n - 1; ++c) {
        const int k = n - c - 1;
        for (int i = k; i <= c; ++i)
            for (int j = k; j <= c; ++j)
                for (int l = k; l <= c; ++l) {
                    const bool surface = i == k || i == c || j == k || j == c || l == k || l == c;
                    if (!surface || (i == j && j == l)) continue;
                    nodes.push_back({(std::size_t(i) * n + j) * n + l, weights[c - (n - n / 2)]});
                }
    }
    Relax(in, out, nodes, flags);
}

}  // namespace ccmatch
