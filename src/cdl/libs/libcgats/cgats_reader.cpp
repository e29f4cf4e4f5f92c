// Reads one CGATS.17 measurement file into a CGATS instance.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "src/cdl/libs/libcgats/c_cgats.h"
#include "src/cdl/libs/libcgats/cgatsutility.h"
#include "src/cdl/libs/liblock/tracelog.h"

namespace cdl {

namespace {

struct kind_entry {
    color_kind kind;
    uint32_t bit;
    std::string_view prefix;
    std::array<std::string_view, 4> names;  // the fixed field names, in value order
    size_t width;                           // values per set of a fixed kind
};

// get_color_string and the fixed field names, in the order kinds are handled.
constexpr kind_entry kKinds[kind_total] = {
    {color_kind::rgb, VRXCDL_KIND_RGB, "RGB_", {"RGB_R", "RGB_G", "RGB_B", ""}, 3},
    {color_kind::cmyk, VRXCDL_KIND_CMYK, "CMYK_", {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"}, 4},
    {color_kind::lab, VRXCDL_KIND_LAB, "LAB_", {"LAB_L", "LAB_A", "LAB_B", ""}, 3},
    {color_kind::xyz, VRXCDL_KIND_XYZ, "XYZ_", {"XYZ_X", "XYZ_Y", "XYZ_Z", ""}, 3},
    {color_kind::spectral, VRXCDL_KIND_SPECTRAL, "SPECTRAL_", {"", "", "", ""}, 0},
    {color_kind::cmyk_alpha, VRXCDL_KIND_CMYK_ALPHA, "PC", {"", "", "", ""}, 0},
};

enum keyword {
    key_none = 0,
    key_number_of_fields,
    key_begin_data_format,
    key_end_data_format,
    key_number_of_sets,
    key_begin_data,
    key_end_data,
};

// search_key's table, in the order the keywords are looked for.
constexpr std::string_view kKeywords[] = {
    "NUMBER_OF_FIELDS", "BEGIN_DATA_FORMAT", "END_DATA_FORMAT", "NUMBER_OF_SETS", "BEGIN_DATA", "END_DATA",
};

keyword search_key(std::string_view line)
{
    // Every keyword holds one of these two pieces; most lines hold neither.
    if (line.find("_DATA") == std::string_view::npos && line.find("NUMBER_OF_") == std::string_view::npos)
        return key_none;
    for (size_t i = 0; i < std::size(kKeywords); ++i) {
        if (line.find(kKeywords[i]) != std::string_view::npos) return static_cast<keyword>(i + 1);
    }
    return key_none;
}

enum class block_state { header = 0, data_format = 1, data = 2 };

// A field of one kind: the slot its name gives (value position for the fixed
// kinds, channel number for extra channels, wavelength for spectra) and its
// column on the data lines.
struct field_column {
    uint32_t slot;
    size_t column;
};

struct kind_read {
    const kind_entry* entry;
    std::vector<field_column> fields;  // in the order of the format line
    std::vector<size_t> columns;       // ordered by slot, made when data begins
    bool ordered = false;
    std::vector<double> values;        // all values of the data lines, line after line
    uint32_t lines = 0;
};

bool starts_with(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

std::string decimal(uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u", value);
    return buffer;
}

}  // namespace

class cgats_reader {
public:
    cgats_reader(c_cgats& owner, uint32_t kindMask) : owner_(owner)
    {
        // alloc_array_memory: one column list per selected kind.
        for (const kind_entry& entry : kKinds) {
            if (kindMask & entry.bit) kinds_.push_back(kind_read{&entry, {}, {}, false, {}, 0});
        }
        tokens_.reserve(64);
    }

    uint32_t analyze_file(std::string_view text);
    uint32_t check_numberofsets() const;
    uint32_t check_key_num() const;

private:
    bool handle_line(std::string_view line);
    void analyze_format(std::string_view line);
    bool analyze_data(std::string_view line);
    bool is_color_check(const kind_entry& entry, std::string_view token, uint32_t& slot);
    void order_columns(kind_read& kind);
    uint32_t convert_dbl_to_data(kind_read& kind);

    c_cgats& owner_;
    std::vector<kind_read> kinds_;
    block_state state_ = block_state::header;
    std::vector<keyword> sequence_;
    bool have_fields_number_ = false;
    int32_t fields_number_ = 0;
    bool have_sets_number_ = false;
    int32_t sets_number_ = 0;
    std::vector<std::string_view> tokens_;
};

uint32_t cgats_reader::analyze_file(std::string_view text)
{
    // Line-end probe: without a CR or LF in the first 2048 bytes the file is
    // taken to have no lines.
    std::string_view probe = text.substr(0, 2048);
    if (probe.find_first_of("\r\n") == std::string_view::npos) return VRXCDL_CGATS_OK;

    // Lines end at LF, CR LF or a lone CR. A line read up to LF that, less one
    // trailing CR, still holds a CR ends at that CR instead. The next LF is
    // remembered, so a file of lone CRs costs linear time.
    const char* const begin = text.data();
    const size_t size = text.size();
    size_t position = 0;
    size_t nextLf = 0;
    bool lfKnown = false;
    while (position < size) {
        if (!lfKnown || nextLf < position) {
            const void* lf = std::memchr(begin + position, '\n', size - position);
            nextLf = lf ? static_cast<const char*>(lf) - begin : size;
            lfKnown = true;
        }
        if (nextLf == position) {  // an empty line
            ++position;
            continue;
        }
        size_t lineEnd = nextLf;
        if (begin[lineEnd - 1] == '\r') --lineEnd;
        const void* cr = std::memchr(begin + position, '\r', lineEnd - position);
        std::string_view line;
        if (cr != nullptr) {
            size_t crAt = static_cast<const char*>(cr) - begin;
            line = text.substr(position, crAt - position);
            position = crAt + 1;
        } else {
            line = text.substr(position, lineEnd - position);
            position = nextLf + 1;
        }
        if (!handle_line(line)) {
            CDL_TRACE(trace_error, "line format err");
            return VRXCDL_CGATS_MALFORMED;
        }
    }

    for (kind_read& kind : kinds_) {
        if (kind.lines == 0) continue;
        uint32_t result = convert_dbl_to_data(kind);
        if (result != VRXCDL_CGATS_OK) return result;
    }
    return VRXCDL_CGATS_OK;
}

// One line: the instrument name, then pickup_line and analyze_line. False when
// the line makes the file malformed.
bool cgats_reader::handle_line(std::string_view line)
{
    if (!owner_.instrument_ && state_ == block_state::header && starts_with(line, "INSTRUMENTATION"))
        owner_.instrument_ = pull_out_string_surrounded_in_separator(line, '"');

    const keyword key = search_key(line);
    if (key == key_none && state_ == block_state::header) return true;

    const bool commented = line.find('#') != std::string_view::npos;
    switch (key) {
    case key_none:
        if (commented) return true;
        break;
    case key_number_of_fields:
    case key_number_of_sets: {
        if (!commented) {
            int32_t number = split_string_to_num(line);
            if (number == 0) {
                CDL_TRACE(trace_error, "check line NG");
                return false;
            }
            bool& have = key == key_number_of_fields ? have_fields_number_ : have_sets_number_;
            int32_t& kept = key == key_number_of_fields ? fields_number_ : sets_number_;
            if (!have) {
                have = true;
                kept = number;
            }
        }
        state_ = block_state::header;
        return true;
    }
    case key_begin_data_format:
    case key_end_data_format:
    case key_begin_data:
    case key_end_data:
        if (!commented) sequence_.push_back(key);
        state_ = key == key_begin_data_format ? block_state::data_format
                 : key == key_begin_data      ? block_state::data
                                              : block_state::header;
        return true;
    }

    if (line.empty()) return true;
    if (state_ == block_state::data_format) {
        analyze_format(line);
        return true;
    }
    return analyze_data(line);
}

// is_color_check and get_spectralnum for one kind: whether the token names a
// field of the kind, and which slot.
bool cgats_reader::is_color_check(const kind_entry& entry, std::string_view token, uint32_t& slot)
{
    switch (entry.kind) {
    case color_kind::spectral: {
        size_t at = token.find(entry.prefix);
        if (at == std::string_view::npos) return false;
        std::string_view digits = token.substr(at + entry.prefix.size());
        uint32_t wavelength = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            wavelength = wavelength * 10 + static_cast<uint32_t>(c - '0');
            if (wavelength > 0xFFFF) return false;
        }
        slot = wavelength;
        return true;
    }
    case color_kind::cmyk_alpha: {
        if (!starts_with(token, "PC")) return false;
        uint32_t& channels = owner_.alpha_channels_;
        if (channels == 0) {
            for (uint32_t n = 20; n >= 2; --n) {
                if (starts_with(token, "PC" + decimal(n))) {
                    channels = n;
                    break;
                }
            }
            if (channels == 0) return false;
        }
        const std::string head = "PC" + decimal(channels) + "_";
        if (!starts_with(token, head)) return false;
        std::string_view number = token.substr(head.size());
        for (uint32_t k = 1; k <= 20; ++k) {
            if (number == decimal(k)) {
                slot = k;
                return true;
            }
        }
        return false;
    }
    default:
        for (size_t i = 0; i < entry.width; ++i) {
            if (token == entry.names[i]) {
                slot = static_cast<uint32_t>(i);
                return true;
            }
        }
        return false;
    }
}

void cgats_reader::analyze_format(std::string_view line)
{
    if (!has_separator(line)) return;
    split_tokens(line, tokens_);
    owner_.field_count_ = tokens_.size();
    for (kind_read& kind : kinds_) {
        for (size_t column = 0; column < tokens_.size(); ++column) {
            std::string_view token = tokens_[column];
            if (token.find(kind.entry->prefix) == std::string_view::npos) continue;
            uint32_t slot = 0;
            if (is_color_check(*kind.entry, token, slot)) {
                kind.fields.push_back({slot, column});
                kind.ordered = false;
            }
        }
    }
}

// Columns are taken by field name, not by their place on the format line, so
// LAB_A LAB_L LAB_B still gives (L, a, b) and spectra run by wavelength.
void cgats_reader::order_columns(kind_read& kind)
{
    std::stable_sort(kind.fields.begin(), kind.fields.end(),
                     [](const field_column& a, const field_column& b) { return a.slot < b.slot; });
    kind.columns.clear();
    for (const field_column& field : kind.fields) kind.columns.push_back(field.column);
    kind.ordered = true;
}

bool cgats_reader::analyze_data(std::string_view line)
{
    if (!has_separator(line)) {
        CDL_TRACE(trace_error, "tab or space not found.");
        return false;
    }
    split_tokens(line, tokens_);
    if (tokens_.size() != owner_.field_count_) {
        CDL_TRACE(trace_error, "fld count and data count not match.");
        return false;
    }
    for (kind_read& kind : kinds_) {
        if (kind.fields.empty()) {
            CDL_TRACE(trace_warn, "fldkey or colorcnt not found.");
            continue;
        }
        if (!kind.ordered) order_columns(kind);
        if (tokens_.size() < kind.columns.size()) {
            CDL_TRACE(trace_warn, "data count is less than the field count of the kind.");
            return false;
        }
        for (size_t column : kind.columns) {
            if (column >= tokens_.size() || !is_check_string(tokens_[column])) return false;
        }
        for (size_t column : kind.columns) kind.values.push_back(token_to_double(tokens_[column]));
        ++kind.lines;
    }
    return true;
}

uint32_t cgats_reader::convert_dbl_to_data(kind_read& kind)
{
    const kind_entry& entry = *kind.entry;
    if (!kind.ordered) order_columns(kind);
    const size_t width = kind.columns.size();
    uint32_t result = VRXCDL_CGATS_OK;

    // A format line after data lines changes the kind's fields, so earlier
    // lines kept another number of values than the sets are cut into: every
    // branch below would read past the values, or hand out sets that do.
    if (kind.values.size() != static_cast<size_t>(kind.lines) * width) {
        CDL_TRACE(trace_error, "data lines and fields of a kind do not match");
        return VRXCDL_CGATS_MALFORMED;
    }

    // Each field of the kind must stand exactly once: slots 0..width-1 for the
    // fixed kinds, channels 1..n for extra channels, strictly rising and
    // evenly spaced wavelengths for spectra.
    auto slots_are = [&](uint32_t first) {
        for (size_t i = 0; i < width; ++i) {
            if (kind.fields[i].slot != first + i) return false;
        }
        return true;
    };

    switch (entry.kind) {
    case color_kind::spectral: {
        if (width < 2) return VRXCDL_CGATS_MALFORMED;
        const uint32_t start = kind.fields.front().slot;
        const uint32_t step = kind.fields[1].slot - start;
        for (size_t i = 1; i < width; ++i) {
            if (step == 0 || kind.fields[i].slot - kind.fields[i - 1].slot != step) {
                CDL_TRACE(trace_error, "spectral fields are not evenly spaced");
                return VRXCDL_CGATS_MALFORMED;
            }
        }
        std::vector<spectral_set> sets(kind.lines);
        for (uint32_t i = 0; i < kind.lines; ++i) {
            sets[i].start = static_cast<uint16_t>(start);
            sets[i].end = static_cast<uint16_t>(kind.fields.back().slot);
            sets[i].step = static_cast<uint16_t>(step);
            const double* first = kind.values.data() + static_cast<size_t>(i) * width;
            sets[i].values.assign(first, first + width);
        }
        owner_.spectral_ = std::move(sets);
        return VRXCDL_CGATS_OK;
    }
    case color_kind::cmyk_alpha: {
        if (width != owner_.alpha_channels_ || !slots_are(1)) {
            result = VRXCDL_CGATS_MALFORMED;
            break;
        }
        for (double value : kind.values) {
            if (!(value >= 0.0 && value <= 100.0)) {
                CDL_TRACE(trace_error, "check_datarange err = %f", value);
                result = VRXCDL_CGATS_OUT_OF_RANGE;
                break;
            }
        }
        if (result != VRXCDL_CGATS_OK) break;
        owner_.alpha_values_ = std::move(kind.values);
        owner_.alpha_count_ = kind.lines;
        return VRXCDL_CGATS_OK;
    }
    default: {
        if (width != entry.width || !slots_are(0)) {
            result = VRXCDL_CGATS_MALFORMED;
            break;
        }
        double low[4] = {0, 0, 0, 0}, high[4] = {0, 0, 0, 0};
        bool checked = true;
        switch (entry.kind) {
        case color_kind::rgb: std::fill(high, high + 3, 255.0); break;
        case color_kind::cmyk: std::fill(high, high + 4, 100.0); break;
        case color_kind::lab:
            high[0] = 100.0;
            low[1] = low[2] = -128.0;
            high[1] = high[2] = 128.0;
            break;
        default: checked = false; break;
        }
        if (checked) {
            for (size_t i = 0; i < kind.values.size(); ++i) {
                double value = kind.values[i];
                if (!(value >= low[i % width] && value <= high[i % width])) {
                    CDL_TRACE(trace_error, "check_datarange err = %f", value);
                    result = VRXCDL_CGATS_OUT_OF_RANGE;
                    break;
                }
            }
            if (result != VRXCDL_CGATS_OK) break;
        }
        c_cgats::fixed_sets& target = owner_.fixed(entry.kind);
        target.values = std::move(kind.values);
        target.count = kind.lines;
        return VRXCDL_CGATS_OK;
    }
    }
    owner_.release_color_memory(entry.kind);
    return result;
}

uint32_t cgats_reader::check_numberofsets() const
{
    if (!have_sets_number_) {
        CDL_TRACE(trace_error, "NUMBER OF SETS not found.");
        CDL_TRACE(trace_error, "Check NumberOfSets err");
        return VRXCDL_CGATS_MALFORMED;
    }
    static constexpr color_kind order[] = {color_kind::cmyk,     color_kind::rgb, color_kind::lab,
                                           color_kind::spectral, color_kind::xyz, color_kind::cmyk_alpha};
    for (color_kind kind : order) {
        if (static_cast<int64_t>(owner_.set_count(kind)) == sets_number_) return VRXCDL_CGATS_OK;
    }
    CDL_TRACE(trace_error, "Check NumberOfSets err");
    return VRXCDL_CGATS_MALFORMED;
}

uint32_t cgats_reader::check_key_num() const
{
    static constexpr keyword expected[] = {key_begin_data_format, key_end_data_format, key_begin_data,
                                           key_end_data};
    if (sequence_.size() != std::size(expected)) return VRXCDL_CGATS_MALFORMED;
    return std::equal(sequence_.begin(), sequence_.end(), expected) ? VRXCDL_CGATS_OK : VRXCDL_CGATS_MALFORMED;
}

namespace {

// Measurement files are text of a few megabytes; anything far larger is not
// one, and reading it would only cost memory.
constexpr size_t kMaxFileBytes = size_t{128} << 20;
constexpr size_t kProbeBytes = 2048;

// The file's text: only the probe when the probe holds no line end (no line
// of such a file is processed). 104 when it cannot be opened or is not a
// regular file (a device or a pipe may never end), 108 when it is too large
// to be a measurement file; an exception when it cannot be read after
// opening.
uint32_t read_whole_file(const char* path, std::string& content)
{
    // Not blocking, so that opening a FIFO without a writer cannot hang.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return VRXCDL_CGATS_CANNOT_OPEN;
    struct closer {
        int fd;
        ~closer() { ::close(fd); }
    } close_on_exit{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return VRXCDL_CGATS_CANNOT_OPEN;
    const auto read_up_to = [&](size_t limit) {
        char buffer[65536];
        while (content.size() < limit) {
            const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, limit - content.size()));
            if (got < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error("read failed");
            }
            if (got == 0) return;
            content.append(buffer, static_cast<size_t>(got));
        }
    };
    read_up_to(kProbeBytes);
    if (content.find_first_of("\r\n") == std::string::npos) return VRXCDL_CGATS_OK;
    if (static_cast<uint64_t>(info.st_size) > kMaxFileBytes) {
        CDL_TRACE(trace_error, "file too large");
        return VRXCDL_CGATS_NO_MEMORY;
    }
    content.reserve(static_cast<size_t>(info.st_size));
    // The size is checked again while reading: the file may grow meanwhile.
    read_up_to(kMaxFileBytes + 1);
    if (content.size() > kMaxFileBytes) {
        CDL_TRACE(trace_error, "file too large");
        return VRXCDL_CGATS_NO_MEMORY;
    }
    return VRXCDL_CGATS_OK;
}

}  // namespace

uint32_t c_cgats::read_cgats(const char* path, uint32_t kindMask)
{
    CDL_TRACE(trace_info, "read_cgats in");
    lock_scope hold(lock_);
    CDL_TRACE(trace_warn, "read_cgats lockin");

    const uint32_t mask = kindMask & 0xFF;
    uint32_t result = VRXCDL_CGATS_OK;
    if (mask == 0 || mask > 63 || path == nullptr) {
        result = VRXCDL_CGATS_BAD_ARGUMENT;
    } else if (read_) {
        result = VRXCDL_CGATS_ALREADY_READ;
    } else {
        std::optional<cgats_reader> reader;
        try {
            reader.emplace(*this, mask);
        } catch (const std::bad_alloc&) {
            result = VRXCDL_CGATS_NO_MEMORY;
        }
        if (reader) {
            try {
                std::string content;
                result = read_whole_file(path, content);
                if (result == VRXCDL_CGATS_OK) result = reader->analyze_file(content);
                if (result == VRXCDL_CGATS_OK) result = reader->check_numberofsets();
                if (result == VRXCDL_CGATS_OK) result = reader->check_key_num();
            } catch (...) {
                result = VRXCDL_CGATS_UNEXPECTED;
            }
        }
        // A failed read leaves no sets behind; the instrument name stays.
        if (result == VRXCDL_CGATS_OK) {
            read_ = true;
        } else {
            release_struct_memory();
        }
    }

    CDL_TRACE(trace_warn, "read_cgats lockout");
    CDL_TRACE(trace_info, "read_cgats out");
    return result;
}

}  // namespace cdl
