// Files a user picks for a custom media: an ICC profile to import and an
// image to print as a test print. The profile check and the image reader
// must refuse any bytes they cannot use, never read past them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/custom_media/custom_media.h"
#include "common/testprint/image_admin.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

bool Write(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 18) return 0;
    static const std::string profile = fuzzscratch::File("in.icc");
    static const std::string image = fuzzscratch::File("in.tif");
    static const std::string converted = fuzzscratch::File("converted.tif");
    if (!Write(profile, data, size) || !Write(image, data, size)) return 0;

    int64_t excess = 0;
    (void)CheckIccProfileFile(0, 0, profile, "fuzz.icc", &excess);

    static CImageAdmin images;
    (void)images.IsRgb24Image(image);
    bool uncompressed = false;
    (void)images.IsUncompressedTiff(image, &uncompressed);
    int width = 0, height = 0;
    // Only small pictures are drawn: the conversion's cost grows with the
    // size the header declares, which the reader bounds on its own.
    if (images.GetImageSize(image, &width, &height) && width <= 256 && height <= 256) {
        (void)images.ConvertToTiffAtResolution(72, 72, image, converted);
    }
    return 0;
}
