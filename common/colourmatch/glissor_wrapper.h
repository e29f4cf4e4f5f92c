#pragma once

// The program's binding of the gamut image library: turns TIFF pictures
// into library images and library images into BMP files, checks and scales
// down the picture the user chose for the preview, and writes the preview
// files of the table step (fill images, colour difference, the picture
// itself). One wrapper serves one check or one run, on one thread.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "common/colourmatch/cct_preview.h"
#include "glissor/quneGlissor.h"

class CImageAdmin;

namespace gls_wrap {

enum IMAGE_ERROR : int {
    IMAGE_OK = 0,
    IMAGE_ERR_EXTENSION = 1,
    IMAGE_ERR_SIZE = 2,
    IMAGE_ERR_ARGUMENT = 3,
    IMAGE_ERR_SIZE_UNKNOWN = 4,
};

// Width x height above which a picture is scaled down before processing.
inline constexpr uint64_t kPixelLimit = 32'500'000;
inline constexpr int kFillColourCount = 7;
// The i-th fill image is painted in the i-th colour (R, G, B).
inline constexpr uint8_t kFillColours[kFillColourCount][3] = {
    {128, 128, 128}, {255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255}};
// Colour-difference classes: up to each threshold, and beyond the last.
inline constexpr double kDeltaThresholds[7] = {0.2, 0.3, 0.6, 1.2, 2.5, 5, 10};
inline constexpr uint8_t kDeltaColours[8][3] = {{255, 255, 255}, {186, 227, 249}, {121, 203, 232}, {0, 116, 189},
                                                {239, 234, 47},  {243, 149, 24},  {232, 52, 24},   {89, 38, 63}};

// True when the name ends in ".tif" or ".tiff" (any case) after its last
// dot, and that dot is in the file name, not in a folder's.
bool HasTiffExtension(const std::string& path);
// The size a picture of width x height is scaled down to: both sides times
// sqrt(limit / pixels), truncated.
std::pair<int, int> ScaledDownSize(int width, int height);
// A 24-bit BMP of an RGB8 image (bottom-up rows padded to four bytes).
std::string EncodeBmp(const pqv::PQVImage& image);

class GlissorWrapper {
public:
    // `generated` tells whether the wrapper can be used.
    explicit GlissorWrapper(bool* generated);
    virtual ~GlissorWrapper();
    GlissorWrapper(const GlissorWrapper&) = delete;
    GlissorWrapper& operator=(const GlissorWrapper&) = delete;

    virtual IMAGE_ERROR CheckCanProcessedImage(const std::string& path);
    virtual bool IsOverPixelLimit(const std::string& path);
    // The source scaled into `destination` (a TIFF name) within the limit.
    virtual bool ScaleDownImageFile(const std::string& source, const std::string& destination);
    // `count` must be 7: one file per fill colour.
    virtual bool MakeOutFillImageFiles(const std::string& source, const CC_GAMUT& sourceGamut,
                                       const CC_GAMUT& destinationGamut, const std::string* destinations, int count);
    virtual bool MakeOutDeltaImageFile(const std::string& source, const CC_GAMUT& sourceGamut,
                                       const CC_GAMUT& destinationGamut, const CC_TBL& table,
                                       const std::string& destination);
    virtual bool ConvertImageFile(const std::string& source, const std::string& destination);
    virtual void DeleteImageFiles(const PreviewImagePaths& paths);
    virtual void DeleteImageFile(const std::string& path);
    virtual bool CreatePQVImage(int width, int height, int channels, int dataType, int colorType, bool allocate,
                                pqv::PQVImage* image);
    virtual bool CreatePQVImage(const std::string& path, pqv::PQVImage* image);
    virtual bool SavePQVImage(const std::string& path, const pqv::PQVImage& image);
    virtual void ReleasePQVImage(pqv::PQVImage* image);

private:
    std::unique_ptr<CImageAdmin> admin_;
};

}  // namespace gls_wrap
