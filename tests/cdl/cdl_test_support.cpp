/*
 * Reads colour sets back out of a library handle and, separately, parses CGATS files with lcms2
 * for comparison. The getters are called twice: with a null buffer to learn the size, then with
 * storage of that size. A failed call gives an empty result instead of an error, so a test can't
 * tell it from a handle without sets by the values alone.
 */
#include "tests/cdl/cdl_test_support.h"

namespace cdltest {

namespace {

using Getter = uint32_t (*)(void*, double*, uint32_t*);

std::vector<double> Fixed(void* handle, Getter getter, size_t width)
{
    uint32_t count = 0;
    if (getter(handle, nullptr, &count) != 0) return {};
    // One spare double is allocated and popped after the fill: two Lab sets reserve 7 and return
    // 6.
    std::vector<double> values(static_cast<size_t>(count) * width + 1);
    if (count == 0) return {};
    if (getter(handle, values.data(), &count) != 0) return {};
    values.pop_back();
    return values;
}

}  // namespace

std::vector<double> Lab(void* handle) { return Fixed(handle, VRXCDL_GetLAB, 3); }
std::vector<double> Rgb(void* handle) { return Fixed(handle, VRXCDL_GetRGB, 3); }
std::vector<double> Xyz(void* handle) { return Fixed(handle, VRXCDL_GetXYZ, 3); }
std::vector<double> Cmyk(void* handle) { return Fixed(handle, VRXCDL_GetCMYK, 4); }

Spectra Spectral(void* handle)
{
    Spectra result;
    uint32_t count = 0;
    uint16_t perSet = 0;
    if (VRXCDL_GetSpectroRef(handle, nullptr, &count, &perSet) != 0 || count == 0) return result;
    result.sets.resize(count);
    result.values.assign(count, std::vector<double>(perSet));
    // Each set must point at its own row before the second call. The pointers stay valid when the
    // result is moved, but a copy would still point into the original's rows.
    for (uint32_t i = 0; i < count; ++i) result.sets[i].data = result.values[i].data();
    if (VRXCDL_GetSpectroRef(handle, result.sets.data(), &count, &perSet) != 0) return {};
    return result;
}

ExtraChannels Alpha(void* handle)
{
    ExtraChannels result;
    if (VRXCDL_GetCMYK_ALPHA(handle, nullptr, &result.channels, &result.count) != 0) return {};
    // With no sets the channel number is still returned; a failed call leaves it 0.
    if (result.count == 0) return result;
    result.values.resize(static_cast<size_t>(result.count) * result.channels);
    if (VRXCDL_GetCMYK_ALPHA(handle, result.values.data(), &result.channels, &result.count) != 0) return {};
    return result;
}

It8File::It8File(const std::filesystem::path& file)
{
    // Silences lcms2 messages for the global context, which the null context below selects; a
    // refused file just leaves a null handle.
    cmsSetLogErrorHandler([](cmsContext, cmsUInt32Number, const char*) {});
    handle_ = cmsIT8LoadFromFile(nullptr, file.c_str());
}

It8File::~It8File()
{
    if (handle_) cmsIT8Free(handle_);
}

// A missing property reads as 0, so column() then returns an empty vector, not nullopt.
int It8File::sets() const { return static_cast<int>(cmsIT8GetPropertyDbl(handle_, "NUMBER_OF_SETS")); }

std::optional<std::vector<double>> It8File::column(const std::string& name) const
{
    int index = cmsIT8FindDataFormat(handle_, name.c_str());
    if (index < 0) return std::nullopt;
    std::vector<double> values;
    for (int row = 0; row < sets(); ++row) values.push_back(cmsIT8GetDataRowColDbl(handle_, row, index));
    return values;
}

std::optional<std::string> It8File::property(const std::string& name) const
{
    const char* value = cmsIT8GetProperty(handle_, name.c_str());
    if (value == nullptr) return std::nullopt;
    // Copied, so the text outlives the lcms2 handle that owns it.
    return std::string(value);
}

}  // namespace cdltest
