// Writes the sets of a CGATS instance as a CGATS.17 file or as plain text.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "src/cdl/libs/libcgats/c_cgats.h"
#include "src/cdl/libs/libcgats/cgatsutility.h"
#include "src/cdl/libs/liblock/tracelog.h"

namespace cdl {

namespace {

// A sensor code is used directly as the index into this and the three tables below, so moving an
// entry changes what existing codes print. Backing code 1 prints "white".
constexpr const char* kBackingText[] = {"unknown", "white", "black"};
// The entries follow the codes, not the order of the names: 8 is D75, 9 is D55 and 10 is F8. These
// codes differ from the light argument of the spectral conversion, where D50 is 1; here it is 2.
constexpr const char* kIlluminationText[] = {"A",   "C",   "D50", "D65", "F2",  "F7",
                                             "F11", "F12", "D75", "D55", "F8", "F10"};
constexpr const char* kObserverText[] = {"2", "10"};
constexpr const char* kFilterText[] = {"No", "UVcut"};

// N is deduced from the table, so the bound follows when a table grows. A code past the end gives
// empty text instead of a read outside the array: observer code 2 yields "".
template <size_t N>
const char* get_writefmtval(const char* const (&texts)[N], unsigned char code)
{
    return code < N ? texts[code] : "";
}

constexpr const char* kLineEnd = "\r\n";

// The file goes through the atomic writer, so a failed write (a full disk)
// is reported and never leaves a half-written file in place of the old one.
uint32_t write_file(const char* path, const std::string& bytes)
{
    platform::AtomicFileWriter writer(path);
    if (!writer.Open()) return VRXCDL_CGATS_CANNOT_OPEN;
    // Commit runs only when Write has succeeded, and a failure of either one ends in Discard.
    if (!writer.Write(bytes) || !writer.Commit()) {
        writer.Discard();
        return VRXCDL_CGATS_UNEXPECTED;
    }
    return VRXCDL_CGATS_OK;
}

}  // namespace

// Reads the instance through a reference and copies none of its sets. It takes no lock itself, so
// write_cgats and write_text hold lock_ for the whole life of a writer.
class cgats_writer {
public:
    explicit cgats_writer(const c_cgats& owner) : owner_(owner) {}

    // The common set count of the kinds holding sets; 0 when none holds any
    // or they differ.
    uint32_t get_datacount() const
    {
        uint32_t common = 0;
        for (int k = 0; k < kind_total; ++k) {
            uint32_t count = owner_.set_count(static_cast<color_kind>(k));
            if (count == 0) continue;
            // Kinds without sets are skipped, so 24 RGB and 24 Lab sets give 24, while 24 and 12
            // give 0. write_data uses one index for all kinds and relies on this agreement to stay
            // within their arrays.
            if (common != 0 && common != count) return 0;
            common = count;
        }
        return common;
    }

    // Values of the first spectral set, the count the field names use.
    int32_t spectral_count() const
    {
        if (owner_.spectral_.empty()) return 0;
        const spectral_set& first = owner_.spectral_[0];
        // The clamp to 0 matters because write_data casts the count to size_t, where a negative
        // number would become a huge one.
        return std::max(0, spectrcount_per_line(first.start, first.end, first.step));
    }

    // get_field: the names of the data format, in the order values are written.
    std::vector<std::string> get_field() const
    {
        // The order here must match write_data: RGB, CMYK, alpha, Lab, XYZ, spectral. SAMPLE_ID
        // stands for the number that write_data puts first when sampleNumbers is set.
        std::vector<std::string> names{"SAMPLE_ID"};
        if (owner_.rgb_.count) names.insert(names.end(), {"RGB_R", "RGB_G", "RGB_B"});
        if (owner_.cmyk_.count) names.insert(names.end(), {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"});
        if (owner_.alpha_count_) {
            for (uint32_t channel = 1; channel <= owner_.alpha_channels_; ++channel) {
                // The name carries the channel total and then the channel from 1: two channels
                // give PC2_1 and PC2_2.
                names.push_back("PC" + std::to_string(owner_.alpha_channels_) + "_" + std::to_string(channel));
            }
        }
        if (owner_.lab_.count) names.insert(names.end(), {"LAB_L", "LAB_A", "LAB_B"});
        if (owner_.xyz_.count) names.insert(names.end(), {"XYZ_X", "XYZ_Y", "XYZ_Z"});
        if (!owner_.spectral_.empty()) {
            const spectral_set& first = owner_.spectral_[0];
            const int32_t count = spectral_count();
            for (int32_t i = 0; i < count; ++i) {
                // With a start of 380 and a step of 10, i = 2 gives SPECTRAL_400.
                uint16_t wavelength = static_cast<uint16_t>(first.start + i * first.step);
                names.push_back("SPECTRAL_" + std::to_string(wavelength));
            }
        }
        return names;
    }

    // Appends everything up to and including NUMBER_OF_SETS; the caller adds the data block. The
    // instrument lines appear only when the instance holds sensor information.
    void write_format(std::string& out, const std::vector<std::string>& names, uint32_t sets) const
    {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        char line[256];
        out += "CGATS.17";
        out += kLineEnd;
        // tm_mon counts from 0 and tm_year from 1900, so a tm_mon of 2 and a tm_year of 124 print
        // as month 03 and year 2024.
        std::snprintf(line, sizeof line, "CREATED\t\"%02d/%02d/%04d\" # Time: %02d:%02d", local.tm_mon + 1,
                      local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min);
        out += line;
        out += kLineEnd;
        if (owner_.sensor_) {
            const SENSOR_INFO& sensor = *owner_.sensor_;
            out += "INSTRUMENTATION\t\"";
            // strnlen stops at the end of the array, so a name that fills it without a terminating
            // zero is still read within bounds.
            out += std::string(sensor.instrument, strnlen(sensor.instrument, sizeof sensor.instrument));
            out += "\"";
            out += kLineEnd;
            // The tabs between the settings lie inside one quoted string. A filter code of 1 with
            // illumination 2 gives Filter=UVcut and Illumination=D50; a code outside its table
            // leaves nothing after the equals sign.
            std::snprintf(line, sizeof line,
                          "MEASUREMENT_SOURCE\t\"Filter=%s\tIllumination=%s\tObserverAngle=%s\tWhiteBase=Abs\"",
                          get_writefmtval(kFilterText, sensor.filter),
                          get_writefmtval(kIlluminationText, sensor.illumination),
                          get_writefmtval(kObserverText, sensor.observer_angle));
            out += line;
            out += kLineEnd;
            std::snprintf(line, sizeof line, "SAMPLE_BACKING\t\"%s\"", get_writefmtval(kBackingText, sensor.backing));
            out += line;
            out += kLineEnd;
            std::snprintf(line, sizeof line, "INSIDE_TEMPERATURE\t%u", static_cast<unsigned>(sensor.temperature));
            out += line;
            out += kLineEnd;
            std::snprintf(line, sizeof line, "INSIDE_HUMIDITY\t%u", static_cast<unsigned>(sensor.humidity));
            out += line;
            out += kLineEnd;
        }
        // The count includes SAMPLE_ID, so an instance with only RGB sets reports 4 fields.
        out += "NUMBER_OF_FIELDS\t" + std::to_string(names.size()) + kLineEnd;
        out += "BEGIN_DATA_FORMAT";
        out += kLineEnd;
        for (size_t i = 0; i < names.size(); ++i) {
            if (i) out += '\t';
            out += names[i];
        }
        out += kLineEnd;
        out += "END_DATA_FORMAT";
        out += kLineEnd;
        out += "NUMBER_OF_SETS\t" + std::to_string(sets) + kLineEnd;
    }

    // One line per set; with sample numbers the line starts with the number
    // (from 1), else with the first value.
    void write_data(std::string& out, uint32_t sets, char separator, bool sampleNumbers) const
    {
        const int32_t spectralCount = spectral_count();
        for (uint32_t i = 0; i < sets; ++i) {
            bool first = true;
            // Puts the separator before each value except the first of the line, so no line ends
            // in a separator. The flag starts afresh for each set.
            auto value = [&](double v, int decimals) {
                if (!first) out += separator;
                first = false;
                append_double(out, v, decimals);
            };
            if (sampleNumbers) {
                out += std::to_string(i + 1);
                // The number counts as the first entry, so the value after it gets a separator.
                first = false;
            }
            // Values lie flat, width per set: the third RGB set (i = 2) starts at index 6. A kind
            // without sets adds no columns, just as get_field adds no names for it.
            auto fixed = [&](const c_cgats::fixed_sets& held, size_t width) {
                if (held.count == 0) return;
                for (size_t k = 0; k < width; ++k) value(held.values[i * width + k], 2);
            };
            fixed(owner_.rgb_, 3);
            fixed(owner_.cmyk_, 4);
            if (owner_.alpha_count_) {
                for (uint32_t k = 0; k < owner_.alpha_channels_; ++k)
                    value(owner_.alpha_values_[static_cast<size_t>(i) * owner_.alpha_channels_ + k], 2);
            }
            fixed(owner_.lab_, 3);
            fixed(owner_.xyz_, 3);
            if (!owner_.spectral_.empty()) {
                const std::vector<double>& values = owner_.spectral_[i].values;
                // Limits a line to the columns named from the first spectral set and also to the
                // values this set really holds.
                const size_t count = std::min<size_t>(static_cast<size_t>(spectralCount), values.size());
                // Spectral values keep four decimals, where the other kinds have two; with two,
                // 0.0834 would shrink to 0.08.
                for (size_t k = 0; k < count; ++k) value(values[k], 4);
            }
            out += kLineEnd;
        }
    }

private:
    const c_cgats& owner_;
};

namespace {

// Checks, composes and writes one file under the instance lock; 103 when the
// kinds hold no common set count, 107 for a bad argument, both before the
// file is touched.
template <class Compose>
uint32_t write_sets(const cgats_writer& writer, const char* path, bool badArgument,
                    Compose compose)
{
    const uint32_t sets = writer.get_datacount();
    // The argument check comes before the count check, so a null path on an empty instance returns
    // the bad argument code.
    if (path == nullptr || badArgument) return VRXCDL_CGATS_BAD_ARGUMENT;
    if (sets == 0) return VRXCDL_CGATS_NOTHING_TO_WRITE;
    try {
        // The whole text is built in memory first, so an exception while composing ends in the
        // catch below before write_file is called.
        std::string out;
        compose(out, sets);
        return write_file(path, out);
    } catch (...) {
        return VRXCDL_CGATS_UNEXPECTED;
    }
}

}  // namespace

// Writes the header, then one numbered, tab-separated line per set between BEGIN_DATA and
// END_DATA. The lock is taken before the writer is built and held until return, so the set count,
// names and values all come from the same state, and the file is written under the lock too.
uint32_t c_cgats::write_cgats(const char* path)
{
    CDL_TRACE(trace_info, "write_cgats in");
    lock_scope hold(lock_);
    CDL_TRACE(trace_warn, "write_cgats lockin");
    cgats_writer writer(*this);
    uint32_t result = write_sets(writer, path, false, [&](std::string& out, uint32_t sets) {
        writer.write_format(out, writer.get_field(), sets);
        out += "BEGIN_DATA";
        out += kLineEnd;
        writer.write_data(out, sets, '\t', true);
        out += "END_DATA";
        out += kLineEnd;
    });
    CDL_TRACE(trace_warn, "write_cgats lockout");
    CDL_TRACE(trace_info, "write_cgats out");
    return result;
}

// Writes bare values with no header, field names or sample numbers. Separator 0 means comma and 1
// means tab; anything above 1 is refused by write_sets. Commas cannot be confused with decimal
// points, since append_double prints a point.
uint32_t c_cgats::write_text(const char* path, uint32_t separator)
{
    CDL_TRACE(trace_info, "write_text in");
    lock_scope hold(lock_);
    CDL_TRACE(trace_warn, "write_text lockin");
    cgats_writer writer(*this);
    uint32_t result = write_sets(writer, path, separator > 1, [&](std::string& out, uint32_t sets) {
        writer.write_data(out, sets, separator == 0 ? ',' : '\t', false);
    });
    CDL_TRACE(trace_warn, "write_text lockout");
    CDL_TRACE(trace_info, "write_text out");
    return result;
}

}  // namespace cdl
