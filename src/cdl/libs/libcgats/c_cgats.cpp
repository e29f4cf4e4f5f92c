/*
 * Keeps colour measurement sets in memory, one store per colour kind, together with a description
 * of the sensor. Setters append to what is already held, and they check the whole input before
 * storing any of it, so a rejected call changes nothing. Getters work in two calls: without a
 * buffer they report the sizes, with one they copy the data out. Setters and getters take lock_
 * for their whole run.
 */
#include "src/cdl/libs/libcgats/c_cgats.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "src/cdl/libs/liblock/tracelog.h"

namespace cdl {

namespace {

// Inclusive bounds; NaN is outside every bound.
bool in_range(double value, double low, double high) { return value >= low && value <= high; }

// Gives values per set, and holds for the four fixed-width kinds only; spectral and cmyk_alpha
// sets have widths known at run time.
size_t kind_width(color_kind kind) { return kind == color_kind::cmyk ? 4 : 3; }

// Names of the SENSOR_INFO codes; the setter checks codes against them.
constexpr size_t kBackingCodes = 3;
// These are counts, not highest codes: codes start at 0, so 11 is the last illumination accepted.
constexpr size_t kIlluminationCodes = 12;
constexpr size_t kObserverCodes = 2;
constexpr size_t kFilterCodes = 2;

}  // namespace

// Both ends count: 400 to 700 in steps of 10 gives 300 / 10 + 1 = 31. A remainder is dropped, so
// an end of 705 gives 31 as well. Step 0 gives 0, and an end far below start gives a negative
// number; set_spectroref refuses both.
int32_t spectrcount_per_line(uint16_t start, uint16_t end, uint16_t step)
{
    if (step == 0) return 0;
    return (static_cast<int32_t>(end) - static_cast<int32_t>(start)) / step + 1;
}

c_cgats::c_cgats()
{
    CDL_TRACE(trace_info, "c_cgats_in");
    CDL_TRACE(trace_info, "c_cgats_out");
}

c_cgats::~c_cgats()
{
    CDL_TRACE(trace_info, "~c_cgats in");
    CDL_TRACE(trace_info, "~c_cgats out");
}

// Only the four fixed-width kinds belong here. Spectral and cmyk_alpha would fall through to lab_,
// so callers must deal with those two first, as release_color_memory does.
c_cgats::fixed_sets& c_cgats::fixed(color_kind kind)
{
    switch (kind) {
    case color_kind::rgb: return rgb_;
    case color_kind::cmyk: return cmyk_;
    case color_kind::xyz: return xyz_;
    default: return lab_;
    }
}

// Counts sets, not single values: two RGB sets give 2 although six doubles are held.
uint32_t c_cgats::set_count(color_kind kind) const
{
    switch (kind) {
    case color_kind::rgb: return rgb_.count;
    case color_kind::cmyk: return cmyk_.count;
    case color_kind::lab: return lab_.count;
    case color_kind::xyz: return xyz_.count;
    case color_kind::spectral: return static_cast<uint32_t>(spectral_.size());
    case color_kind::cmyk_alpha: return alpha_count_;
    }
    return 0;
}

// Takes no lock itself, so keeping setters and getters out meanwhile is up to the caller.
void c_cgats::release_color_memory(color_kind kind)
{
    switch (kind) {
    case color_kind::spectral:
        // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
        std::vector<spectral_set>().swap(spectral_);
        break;
    case color_kind::cmyk_alpha:
        std::vector<double>().swap(alpha_values_);
        // With the count at 0, set_cmyk_alpha accepts a new channel number again.
        alpha_count_ = 0;
        alpha_channels_ = 0;
        break;
    default: {
        fixed_sets& sets = fixed(kind);
        std::vector<double>().swap(sets.values);
        sets.count = 0;
        break;
    }
    }
}

void c_cgats::release_struct_memory()
{
    // The loop relies on the color_kind values running from 0 without gaps up to kind_total. The
    // sensor and instrument data are not touched.
    for (int k = 0; k < kind_total; ++k) release_color_memory(static_cast<color_kind>(k));
}

// Shared by the setters of the fixed-width kinds. low and high must hold one bound per channel of
// the kind, and name appears only in the trace.
uint32_t c_cgats::append_fixed(color_kind kind, const double* values, uint32_t count, const double* low,
                               const double* high, const char* name)
{
    CDL_TRACE(trace_info, "%s in", name);
    lock_scope hold(lock_);
    if (values == nullptr || count == 0) return VRXCDL_CGATS_BAD_ARGUMENT;
    const size_t width = kind_width(kind);
    for (size_t i = 0; i < static_cast<size_t>(count) * width; ++i) {
        // i % width picks the channel: with width 3, value 4 is the second channel of the second
        // set. NaN fails here as well.
        if (!in_range(values[i], low[i % width], high[i % width])) return VRXCDL_CGATS_OUT_OF_RANGE;
    }
    fixed_sets& sets = fixed(kind);
    // Subtracting from the maximum tests for overflow without causing one.
    if (sets.count > std::numeric_limits<uint32_t>::max() - count) return VRXCDL_CGATS_NO_MEMORY;
    try {
        sets.values.insert(sets.values.end(), values, values + static_cast<size_t>(count) * width);
    } catch (const std::bad_alloc&) {
        return VRXCDL_CGATS_NO_MEMORY;
    }
    // Raised only after the insert succeeded, so values always holds count times width doubles.
    sets.count += count;
    CDL_TRACE(trace_info, "%s out", name);
    return VRXCDL_CGATS_OK;
}

uint32_t c_cgats::set_lab(const double* values, uint32_t count)
{
    static constexpr double low[] = {0.0, -128.0, -128.0};
    static constexpr double high[] = {100.0, 128.0, 128.0};
    return append_fixed(color_kind::lab, values, count, low, high, "set_lab");
}

uint32_t c_cgats::set_rgb(const double* values, uint32_t count)
{
    static constexpr double low[] = {0.0, 0.0, 0.0};
    static constexpr double high[] = {255.0, 255.0, 255.0};
    return append_fixed(color_kind::rgb, values, count, low, high, "set_rgb");
}

uint32_t c_cgats::set_xyz(const double* values, uint32_t count)
{
    // There is no upper limit, so infinity itself passes, while negative numbers and NaN are
    // refused.
    constexpr double inf = std::numeric_limits<double>::infinity();
    static constexpr double low[] = {0.0, 0.0, 0.0};
    static constexpr double high[] = {inf, inf, inf};
    return append_fixed(color_kind::xyz, values, count, low, high, "set_xyz");
}

uint32_t c_cgats::set_cmyk(const double* values, uint32_t count)
{
    static constexpr double low[] = {0.0, 0.0, 0.0, 0.0};
    static constexpr double high[] = {100.0, 100.0, 100.0, 100.0};
    return append_fixed(color_kind::cmyk, values, count, low, high, "set_cmyk");
}

uint32_t c_cgats::set_cmyk_alpha(const double* values, uint16_t channels, uint32_t count)
{
    CDL_TRACE(trace_info, "set_cmyk_alpha in");
    lock_scope hold(lock_);
    if (values == nullptr || count == 0 || channels == 0) return VRXCDL_CGATS_BAD_ARGUMENT;
    // The first stored call fixes the channel number, because the values lie in one flat array
    // that can be split in only one way. After six-channel sets, a five-channel call is refused
    // until the kind is released.
    if (alpha_count_ != 0 && alpha_channels_ != channels) return VRXCDL_CGATS_CHANNEL_MISMATCH;
    // The cast makes the product 64 bits wide on 64-bit builds; 100000 sets of 65535 channels are
    // 6553500000 values, more than 32 bits hold.
    const size_t total = static_cast<size_t>(count) * channels;
    for (size_t i = 0; i < total; ++i) {
        if (!in_range(values[i], 0.0, 100.0)) return VRXCDL_CGATS_OUT_OF_RANGE;
    }
    if (alpha_count_ > std::numeric_limits<uint32_t>::max() - count) return VRXCDL_CGATS_NO_MEMORY;
    try {
        alpha_values_.insert(alpha_values_.end(), values, values + total);
    } catch (const std::bad_alloc&) {
        return VRXCDL_CGATS_NO_MEMORY;
    }
    alpha_count_ += count;
    alpha_channels_ = channels;
    CDL_TRACE(trace_info, "set_cmyk_alpha out");
    return VRXCDL_CGATS_OK;
}

uint32_t c_cgats::set_spectroref(const SPECTROREF_DATA* sets, uint32_t count)
{
    CDL_TRACE(trace_info, "set_spectroref in");
    lock_scope hold(lock_);
    if (sets == nullptr || count == 0) return VRXCDL_CGATS_BAD_ARGUMENT;
    uint16_t start = sets[0].start, end = sets[0].end, step = sets[0].step;
    // Sets already held decide the wavelength range and step; only for an empty store does the
    // first new set decide. get_spectroref depends on this, as it reports one value count for the
    // whole store.
    if (!spectral_.empty()) {
        start = spectral_[0].start;
        end = spectral_[0].end;
        step = spectral_[0].step;
    }
    const int32_t valueCount = spectrcount_per_line(start, end, step);
    if (valueCount <= 0) return VRXCDL_CGATS_BAD_ARGUMENT;
    for (uint32_t i = 0; i < count; ++i) {
        const SPECTROREF_DATA& set = sets[i];
        // start >= end needs its own test: 401 to 400 in steps of 10 still gives a value count of
        // 1.
        if (set.start >= set.end || set.start != start || set.end != end || set.step != step) return VRXCDL_CGATS_BAD_ARGUMENT;
        if (set.data == nullptr) return VRXCDL_CGATS_NO_MEMORY;
        // A step wider than the range, such as 400 to 405 by 10, gives a single value and is
        // refused.
        if (valueCount < 2) return VRXCDL_CGATS_BAD_ARGUMENT;
    }
    try {
        // The new sets are built aside and room is reserved first, so running out of memory leaves
        // spectral_ unchanged. The moves that follow need no further allocation.
        std::vector<spectral_set> added(count);
        for (uint32_t i = 0; i < count; ++i) {
            added[i].start = start;
            added[i].end = end;
            added[i].step = step;
            // Reads exactly valueCount doubles, so the caller's data must hold that many.
            added[i].values.assign(sets[i].data, sets[i].data + valueCount);
        }
        spectral_.reserve(spectral_.size() + count);
        for (auto& set : added) spectral_.push_back(std::move(set));
    } catch (const std::bad_alloc&) {
        return VRXCDL_CGATS_NO_MEMORY;
    }
    CDL_TRACE(trace_info, "set_spectroref out");
    return VRXCDL_CGATS_OK;
}

uint32_t c_cgats::set_sensorinfo(const SENSOR_INFO& sensor)
{
    CDL_TRACE(trace_info, "set_sensorinfo in");
    lock_scope hold(lock_);
    // The NUL must be found before the loop below, which stops at nothing else and would otherwise
    // run past the array.
    if (std::memchr(sensor.instrument, '\0', sizeof sensor.instrument) == nullptr) return VRXCDL_CGATS_OUT_OF_RANGE;
    // The name is written between quotes on one line: a quote would end it
    // early and a line end would break the file for every reader.
    for (const char* c = sensor.instrument; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        // A tab is allowed, and so are bytes from 0x80 up, which lets UTF-8 names through.
        if (byte == '"' || (byte < 0x20 && byte != '\t') || byte == 0x7F) return VRXCDL_CGATS_OUT_OF_RANGE;
    }
    if (sensor.backing >= kBackingCodes || sensor.illumination >= kIlluminationCodes ||
        sensor.observer_angle >= kObserverCodes || sensor.filter >= kFilterCodes)
        return VRXCDL_CGATS_OUT_OF_RANGE;
    sensor_ = sensor;
    CDL_TRACE(trace_info, "set_sensorinfo out");
    return VRXCDL_CGATS_OK;
}

// count is in sets, not doubles: a buffer for 10 Lab sets needs 30 doubles. With count null there
// is no size check, so the caller must know that the buffer is large enough. After a copy, count
// is left as it was.
uint32_t c_cgats::get_fixed(color_kind kind, double* out, uint32_t* count, const char* name)
{
    CDL_TRACE(trace_info, "%s in", name);
    lock_scope hold(lock_);
    if (out == nullptr && count == nullptr) return VRXCDL_CGATS_BAD_ARGUMENT;
    const fixed_sets& sets = fixed(kind);
    if (out == nullptr) {
        *count = sets.count;
        return VRXCDL_CGATS_OK;
    }
    // The caller's count, when given, is the room of its buffer.
    if (count != nullptr && *count < sets.count) return VRXCDL_CGATS_NO_MEMORY;
    std::copy(sets.values.begin(), sets.values.end(), out);
    CDL_TRACE(trace_info, "%s out", name);
    return VRXCDL_CGATS_OK;
}

uint32_t c_cgats::get_lab(double* out, uint32_t* count) { return get_fixed(color_kind::lab, out, count, "get_lab"); }

uint32_t c_cgats::get_rgb(double* out, uint32_t* count) { return get_fixed(color_kind::rgb, out, count, "get_rgb"); }

uint32_t c_cgats::get_xyz(double* out, uint32_t* count) { return get_fixed(color_kind::xyz, out, count, "get_xyz"); }

uint32_t c_cgats::get_cmyk(double* out, uint32_t* count) { return get_fixed(color_kind::cmyk, out, count, "get_cmyk"); }

uint32_t c_cgats::get_cmyk_alpha(double* out, uint16_t* channels, uint32_t* count)
{
    CDL_TRACE(trace_info, "get_cmyk in");
    lock_scope hold(lock_);
    if (channels == nullptr || count == nullptr) return VRXCDL_CGATS_BAD_ARGUMENT;
    // The size query comes before the checks of *channels and *count, so their incoming values do
    // not matter here.
    if (out == nullptr) {
        *count = alpha_count_;
        *channels = static_cast<uint16_t>(alpha_channels_);
        return VRXCDL_CGATS_OK;
    }
    if (*channels == 0) return VRXCDL_CGATS_CHANNEL_MISMATCH;
    if (*count == 0) return VRXCDL_CGATS_BAD_ARGUMENT;
    // The caller must name the stored channel number exactly, as it determines the layout of the
    // buffer. After a release the stored number is 0, so a copy request ends here.
    if (alpha_channels_ != *channels) return VRXCDL_CGATS_CHANNEL_MISMATCH;
    if (*count < alpha_count_) return VRXCDL_CGATS_NO_MEMORY;
    std::copy(alpha_values_.begin(), alpha_values_.end(), out);
    CDL_TRACE(trace_info, "get_cmyk out");
    return VRXCDL_CGATS_OK;
}

// The caller provides the records and a data array in each; only the arrays' contents are written,
// never their pointers.
uint32_t c_cgats::get_spectroref(SPECTROREF_DATA* sets, uint32_t* count, uint16_t* valuesPerSet)
{
    CDL_TRACE(trace_info, "get_spectroref in");
    lock_scope hold(lock_);
    if (sets == nullptr) {
        if (count == nullptr || valuesPerSet == nullptr) return VRXCDL_CGATS_BAD_ARGUMENT;
        *count = static_cast<uint32_t>(spectral_.size());
        *valuesPerSet = spectral_.empty() ? 0 : static_cast<uint16_t>(spectral_[0].values.size());
        return VRXCDL_CGATS_OK;
    }
    if (count != nullptr && *count < spectral_.size()) return VRXCDL_CGATS_NO_MEMORY;
    for (size_t i = 0; i < spectral_.size(); ++i) {
        const spectral_set& held = spectral_[i];
        // This is checked set by set during the copy, so on failure the sets before this one are
        // already filled.
        if (valuesPerSet != nullptr && *valuesPerSet < held.values.size()) return VRXCDL_CGATS_NO_MEMORY;
        if (sets[i].data == nullptr) return VRXCDL_CGATS_BAD_ARGUMENT;
        sets[i].start = held.start;
        sets[i].end = held.end;
        sets[i].step = held.step;
        std::copy(held.values.begin(), held.values.end(), sets[i].data);
    }
    CDL_TRACE(trace_info, "get_spectroref out");
    return VRXCDL_CGATS_OK;
}

uint32_t c_cgats::get_instrumentinfo(char* buffer, uint32_t* length)
{
    CDL_TRACE(trace_info, "get_instrumentinfo in");
    lock_scope hold(lock_);
    if (length == nullptr) return VRXCDL_CGATS_BAD_ARGUMENT;
    // Having no instrument text is a success with length 0, and the buffer is not written.
    if (!instrument_) {
        *length = 0;
        return VRXCDL_CGATS_OK;
    }
    if (buffer == nullptr) {
        *length = static_cast<uint32_t>(instrument_->size() + 1);
        return VRXCDL_CGATS_OK;
    }
    // Zero must be refused first, since *length - 1 would wrap below.
    if (*length == 0) return VRXCDL_CGATS_NO_MEMORY;
    std::memset(buffer, 0, *length);
    // A text that is too long is cut without an error: 10 characters into a buffer of 8 leave 7
    // and the NUL that memset put there. The query above counts that NUL, so it would have
    // answered 11.
    size_t copied = std::min<size_t>(instrument_->size(), *length - 1);
    std::memcpy(buffer, instrument_->data(), copied);
    CDL_TRACE(trace_info, "get_instrumentinfo out");
    return VRXCDL_CGATS_OK;
}

}  // namespace cdl
