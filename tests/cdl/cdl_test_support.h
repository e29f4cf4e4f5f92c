#pragma once

// Helpers of the libqunicdl tests: an instance that deletes itself, sets read
// back through the getters, and lcms2's CGATS parser as an outside reference.

#include <lcms2.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/cdl/libs/qunicdl.h"

namespace cdltest {

class Cgats {
public:
    Cgats() : handle_(VRXCDL_CreateCGATSInstance()) {}
    ~Cgats() { VRXCDL_DeleteCGATSInstance(handle_); }
    Cgats(const Cgats&) = delete;
    Cgats& operator=(const Cgats&) = delete;
    void* get() const { return handle_; }
    operator void*() const { return handle_; }

private:
    void* handle_;
};

// The sets of a fixed-width kind, flat.
std::vector<double> Lab(void* handle);
std::vector<double> Rgb(void* handle);
std::vector<double> Xyz(void* handle);
std::vector<double> Cmyk(void* handle);

struct Spectra {
    std::vector<SPECTROREF_DATA> sets;
    std::vector<std::vector<double>> values;
};
Spectra Spectral(void* handle);

struct ExtraChannels {
    uint16_t channels = 0;
    uint32_t count = 0;
    std::vector<double> values;
};
ExtraChannels Alpha(void* handle);

// A file parsed by lcms2; empty when lcms2 refuses it.
class It8File {
public:
    explicit It8File(const std::filesystem::path& file);
    ~It8File();
    It8File(const It8File&) = delete;
    It8File& operator=(const It8File&) = delete;

    bool ok() const { return handle_ != nullptr; }
    int sets() const;
    // The values of a named column, one per set; nullopt without that column.
    std::optional<std::vector<double>> column(const std::string& name) const;
    std::optional<std::string> property(const std::string& name) const;

private:
    cmsHANDLE handle_ = nullptr;
};

}  // namespace cdltest
