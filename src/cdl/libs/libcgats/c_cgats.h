#pragma once

// The CGATS instance behind a handle of the CGATS exports: the sets of the
// six colour kinds, the instrument record and name, and the reader's state.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/cdl/libs/liblock/liblock.h"
#include "src/cdl/libs/qunicdl.h"

namespace cdl {

enum class color_kind { rgb, cmyk, lab, xyz, spectral, cmyk_alpha };
inline constexpr int kind_total = 6;

struct spectral_set {
    uint16_t start = 0;
    uint16_t end = 0;
    uint16_t step = 0;
    std::vector<double> values;
};

// (end - start) / step + 1 in integer arithmetic, 0 when step is 0.
int32_t spectrcount_per_line(uint16_t start, uint16_t end, uint16_t step);

class c_cgats {
public:
    c_cgats();
    ~c_cgats();
    c_cgats(const c_cgats&) = delete;
    c_cgats& operator=(const c_cgats&) = delete;

    uint32_t read_cgats(const char* path, uint32_t kindMask);
    uint32_t write_cgats(const char* path);
    uint32_t write_text(const char* path, uint32_t separator);

    uint32_t set_lab(const double* values, uint32_t count);
    uint32_t set_rgb(const double* values, uint32_t count);
    uint32_t set_xyz(const double* values, uint32_t count);
    uint32_t set_cmyk(const double* values, uint32_t count);
    uint32_t set_cmyk_alpha(const double* values, uint16_t channels, uint32_t count);
    uint32_t set_spectroref(const SPECTROREF_DATA* sets, uint32_t count);
    uint32_t set_sensorinfo(const SENSOR_INFO& sensor);

    uint32_t get_lab(double* out, uint32_t* count);
    uint32_t get_rgb(double* out, uint32_t* count);
    uint32_t get_xyz(double* out, uint32_t* count);
    uint32_t get_cmyk(double* out, uint32_t* count);
    uint32_t get_cmyk_alpha(double* out, uint16_t* channels, uint32_t* count);
    uint32_t get_spectroref(SPECTROREF_DATA* sets, uint32_t* count, uint16_t* valuesPerSet);
    uint32_t get_instrumentinfo(char* buffer, uint32_t* length);

    c_lock& lock() { return lock_; }

private:
    friend class cgats_reader;
    friend class cgats_writer;

    // Sets of one fixed-width kind (RGB, CMYK, Lab, XYZ): width doubles each.
    struct fixed_sets {
        std::vector<double> values;
        uint32_t count = 0;
    };

    fixed_sets& fixed(color_kind kind);
    uint32_t set_count(color_kind kind) const;
    uint32_t append_fixed(color_kind kind, const double* values, uint32_t count, const double* low,
                          const double* high, const char* name);
    uint32_t get_fixed(color_kind kind, double* out, uint32_t* count, const char* name);
    void release_color_memory(color_kind kind);
    void release_struct_memory();

    fixed_sets lab_, rgb_, cmyk_, xyz_;
    std::vector<spectral_set> spectral_;
    std::vector<double> alpha_values_;  // alpha_count_ rows of alpha_channels_ doubles
    uint32_t alpha_count_ = 0;
    uint32_t alpha_channels_ = 0;
    std::optional<SENSOR_INFO> sensor_;
    std::optional<std::string> instrument_;
    bool read_ = false;
    // Reader state that outlives one read: the token count of the last
    // data-format line.
    size_t field_count_ = 0;
    c_lock lock_;
};

}  // namespace cdl
