/*
 * Turns TIFF pictures into RGB images held in memory, runs the gamut library over them and writes
 * the results as BMP files. The makers of fill and difference images share one preparation,
 * picture to Lab image to in/out map, and then paint from that map. Pixel buffers come from malloc
 * or calloc and belong to holders that hand them back to the wrapper when they go out of scope.
 * Size questions about files go to the image admin instead, which exists only if construction was
 * given a flag to fill. The makers judge success by whether the destination exists at the end.
 */
#include "common/colourmatch/glissor_wrapper.h"

#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "common/foundation/app_log.h"
#include "common/testprint/image_admin.h"

// The code is the library's status or a system error number; 0 marks a failure found by this code
// itself. As a macro it records the line of the failing check, which a function would not.
#define GLS_LOG(code, ...) \
    WriteAppLog(APP_LOG_ERROR, "GlissorWrapper", __LINE__, static_cast<unsigned>(code), nullptr, nullptr, __VA_ARGS__)

namespace fs = std::filesystem;

namespace gls_wrap {

namespace {

// Anything that exists and is not a directory counts as a file. A path that does not exist is
// neither file nor folder, so a destination still to be written is tested with IsFolder instead.
bool IsFile(const std::string& path)
{
    // The overloads with an error code do not throw on an unreadable path; they answer false.
    std::error_code error;
    return !path.empty() && fs::exists(path, error) && !fs::is_directory(path, error);
}

bool IsFolder(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

bool Exists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::exists(path, error);
}

// The extension as the shell sees it: from the last dot of the path on,
// lower-cased; empty when the last dot is not in the file name.
std::string Extension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    const size_t slash = path.find_last_of('/');
    // The dot belongs to a folder name here: "shots.v2/photo" has its last dot at 5 and its last
    // slash at 8, so it has no extension.
    if (slash != std::string::npos && slash > dot) return {};
    std::string extension = path.substr(dot);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 are where char is signed.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Libtiff's warnings would go to stderr; a picture it cannot read is
// reported by the result.
void QuietTiff(const char*, const char*, va_list) {}

// Owns the pixels of one image for the length of a scope, so the early returns and breaks below
// need no clean-up. The wrapper must outlive it, and it must not be copied, since both copies
// would free the same buffer.
class ImageHolder {
public:
    ImageHolder(GlissorWrapper& wrapper) : wrapper_(wrapper) {}
    ~ImageHolder() { wrapper_.ReleasePQVImage(&image); }
    // Starts out zeroed, so releasing a holder that was never filled just frees a null pointer.
    pqv::PQVImage image{};

private:
    GlissorWrapper& wrapper_;
};

// What the fill and the difference images both start from: the picture,
// its Lab image through the source gamut and the in/out map of the
// destination gamut. False (after the log) when any of them is missing.
struct InOutMap {
    explicit InOutMap(GlissorWrapper& wrapper) : src(wrapper), lab(wrapper), map(wrapper) {}
    bool Make(GlissorWrapper& wrapper, const std::string& source, const CC_GAMUT& sourceGamut,
              const CC_GAMUT& destinationGamut)
    {
        // The three creations are all tried before giving up. If the picture cannot be read, its
        // width and height are still 0, so the two that follow fail as well and log their own
        // lines.
        bool ready = true;
        if (!wrapper.CreatePQVImage(source, &src.image)) {
            GLS_LOG(0, "fail CreatePQVImage for srcImg");
            ready = false;
        }
        const int width = src.image.width;
        const int height = src.image.height;
        // Three channels of four bytes each: a picture 100 pixels wide gets Lab rows of 1200
        // bytes. The map below has one byte per pixel, so its rows are 100 bytes.
        if (!wrapper.CreatePQVImage(width, height, 3, 2, 3, true, &lab.image)) {
            GLS_LOG(0, "fail CreatePQVImage for labImg");
            ready = false;
        }
        if (!wrapper.CreatePQVImage(width, height, 1, 0, 0, true, &map.image)) {
            GLS_LOG(0, "fail CreatePQVImage for inOutMap");
            ready = false;
        }
        if (!ready) return false;
        // The order matters: the Lab image filled here through the source gamut is the input of
        // the in/out map, which is made against the destination gamut.
        uint32_t status = pqv::gls::MakeLabImage(sourceGamut, src.image, lab.image, nullptr);
        if (status != pqv::gls::GLS_OK) {
            GLS_LOG(status, "fail MakeLabImage");
            return false;
        }
        status = pqv::gls::MakeInOutMap(lab.image, destinationGamut, map.image, nullptr);
        if (status != pqv::gls::GLS_OK) {
            GLS_LOG(status, "fail MakeInOutMap");
            return false;
        }
        return true;
    }
    ImageHolder src, lab, map;
};

}  // namespace

bool HasTiffExtension(const std::string& path)
{
    const std::string extension = Extension(path);
    return extension == ".tif" || extension == ".tiff";
}

std::pair<int, int> ScaledDownSize(int width, int height)
{
    if (width <= 0 || height <= 0) return {0, 0};
    // Going through double keeps width times height from overflowing int. For 10000 x 6500 the
    // factor is sqrt(32.5 / 65) = 0.7071, which gives 7071 x 4596, or 32,498,316 pixels. Below the
    // limit the factor exceeds 1 and the size grows, so ask IsOverPixelLimit first.
    const double factor = std::sqrt(static_cast<double>(kPixelLimit) / (static_cast<double>(width) * height));
    // Truncation keeps the product within the limit but can turn the short side of a very thin
    // picture into 0, which ScaleDownImageFile rejects.
    return {static_cast<int>(factor * width), static_cast<int>(factor * height)};
}

// Needs three channels of one byte each and non-null pixels; SavePQVImage checks this before
// calling.
std::string EncodeBmp(const pqv::PQVImage& image)
{
    // Rounds the row up to a multiple of four: 5 pixels take 15 bytes and become 16. With 2 rows
    // that makes 32 pixel bytes and a file of 86.
    const uint32_t rowBytes = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(image.height);
    // The 54 bytes are the 14-byte file header and the 40-byte info header. Starting from zeros
    // also fills the row padding and the header fields not set below, such as the compression
    // field, where 0 means uncompressed.
    std::string bytes(54 + static_cast<size_t>(pixelBytes), '\0');
    // Writes the low byte first whatever the machine's byte order, as BMP requires.
    auto put16 = [&bytes](size_t at, uint32_t value) {
        bytes[at] = static_cast<char>(value & 0xFF);
        bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
    };
    auto put32 = [&](size_t at, uint32_t value) {
        put16(at, value & 0xFFFF);
        put16(at + 2, value >> 16);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, 54 + pixelBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(image.width));
    // A positive height declares the rows bottom-up, which the row order in the copy loop must
    // match.
    put32(22, static_cast<uint32_t>(image.height));
    put16(26, 1);
    put16(28, 24);
    put32(34, pixelBytes);
    put32(38, 2835);  // 72 dpi
    put32(42, 2835);
    const auto* pixels = static_cast<const uint8_t*>(image.imageData);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* source = pixels + static_cast<size_t>(y) * static_cast<size_t>(image.stride);
        // The first source row lands in the last file row. The source advances by its own stride,
        // the target by the padded row size.
        char* row = bytes.data() + 54 + static_cast<size_t>(image.height - 1 - y) * rowBytes;
        for (int32_t x = 0; x < image.width; ++x) {
            // BMP stores blue, green, red, so the first and third bytes change places.
            row[3 * x] = static_cast<char>(source[3 * x + 2]);
            row[3 * x + 1] = static_cast<char>(source[3 * x + 1]);
            row[3 * x + 2] = static_cast<char>(source[3 * x]);
        }
    }
    return bytes;
}

GlissorWrapper::GlissorWrapper(bool* generated)
{
    // Without the flag no image admin is made, and the methods that ask for an image size then
    // fail through their null check.
    if (generated == nullptr) {
        GLS_LOG(0, "pIsGenerated is NULL.");
        return;
    }
    admin_ = std::make_unique<CImageAdmin>();
    *generated = admin_ != nullptr;
}

// Defined here and not in the header because unique_ptr needs the complete CImageAdmin type to
// delete it, and the header only declares it.
GlissorWrapper::~GlissorWrapper() = default;

// The checks run from cheap to costly, and the first failure decides the code. The picture's
// header is looked at only once the path and extension have passed.
IMAGE_ERROR GlissorWrapper::CheckCanProcessedImage(const std::string& path)
{
    if (!IsFile(path)) {
        GLS_LOG(0, "Invalid argument.");
        return IMAGE_ERR_ARGUMENT;
    }
    if (!HasTiffExtension(path)) {
        GLS_LOG(0, "[%s] is an unsupported image extension.", Extension(path).c_str());
        return IMAGE_ERR_EXTENSION;
    }
    int width = 0;
    int height = 0;
    if (admin_ == nullptr || !admin_->GetImageSize(path, &width, &height)) {
        GLS_LOG(0, "Failed to get the image size.");
        return IMAGE_ERR_SIZE_UNKNOWN;
    }
    // Limits each side on its own. The total number of pixels is a separate question, answered by
    // IsOverPixelLimit.
    if (width > pqv::gls::IMAGE_WIDTH_MAX || height > pqv::gls::IMAGE_HEIGHT_MAX) {
        GLS_LOG(0, "[%dx%d] is an unsupported image size.", width, height);
        return IMAGE_ERR_SIZE;
    }
    return IMAGE_OK;
}

// False also stands for a missing file or an unknown size, so it does not prove that the picture
// is usable.
bool GlissorWrapper::IsOverPixelLimit(const std::string& path)
{
    if (!IsFile(path)) {
        GLS_LOG(0, "[%s] Invalid argument.", path.c_str());
        return false;
    }
    int width = 0;
    int height = 0;
    if (admin_ == nullptr || !admin_->GetImageSize(path, &width, &height)) {
        GLS_LOG(0, "[%s] Failed to get the image size.", path.c_str());
        return false;
    }
    // Exactly at the limit is not over it: 6500 x 5000 is 32,500,000 pixels and needs no scaling.
    return static_cast<uint32_t>(width) * static_cast<uint32_t>(height) > kPixelLimit;
}

bool GlissorWrapper::ScaleDownImageFile(const std::string& source, const std::string& destination)
{
    if (!IsFile(source)) {
        GLS_LOG(0, "[%s] Illegal image path.", source.c_str());
        return false;
    }
    if (destination.empty() || IsFolder(destination)) {
        GLS_LOG(0, "[%s] Illegal image path.", destination.c_str());
        return false;
    }
    int width = 0;
    int height = 0;
    if (admin_ == nullptr || !admin_->GetImageSize(source, &width, &height)) {
        GLS_LOG(0, "[%s] Failed to get the image size.", source.c_str());
        return false;
    }
    const auto [newWidth, newHeight] = ScaledDownSize(width, height);
    if (newWidth <= 0 || newHeight <= 0) {
        GLS_LOG(0, "[%dx%d] The image size after resizing is invalid.", newWidth, newHeight);
        return false;
    }
    std::error_code error;
    // SaveAsTiff is given only the new size and the destination, so the picture must already lie
    // there. The source is never written to, and copy_file reports an error when both paths name
    // the same file.
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error);
    if (error) {
        GLS_LOG(0, "[%s to %s] Filed to a copy of the file.", source.c_str(), destination.c_str());
        return false;
    }
    if (!admin_->SaveAsTiff(newWidth, newHeight, destination)) {
        // Otherwise the full-size copy would stay behind under the name of the scaled picture.
        DeleteImageFile(destination);
        GLS_LOG(0, "[%s] [%dx%d] Image resizing failed.", destination.c_str(), newWidth, newHeight);
        return false;
    }
    return true;
}

bool GlissorWrapper::MakeOutFillImageFiles(const std::string& source, const CC_GAMUT& sourceGamut,
                                           const CC_GAMUT& destinationGamut, const std::string* destinations,
                                           int count)
{
    // The count must match the colour table exactly, because the loop below uses one index for
    // both the colours and the destinations.
    if (!IsFile(source) || sourceGamut.points == nullptr || destinationGamut.points == nullptr ||
        destinations == nullptr || count != kFillColourCount) {
        GLS_LOG(0, "Invalid argument.");
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (IsFolder(destinations[i])) {
            GLS_LOG(0, "[%s] is a directory path.", destinations[i].c_str());
            return false;
        }
    }
    InOutMap prepared(*this);
    ImageHolder out(*this);
    if (prepared.Make(*this, source, sourceGamut, destinationGamut)) {
        const int height = prepared.src.image.height;
        // Sets only the size, stride and format; the pixel buffer is allocated anew for each
        // colour in the loop.
        const bool ready = CreatePQVImage(prepared.src.image.width, height, 3, 0, 1, false, &out.image);
        if (!ready) GLS_LOG(0, "fail CreatePQVImage for outImg");
        for (int i = 0; ready && i < count; ++i) {
            // On the first pass this frees a null pointer, which does nothing. The new buffer is
            // not cleared, unlike those CreatePQVImage allocates.
            std::free(out.image.imageData);
            out.image.imageData = std::malloc(static_cast<size_t>(out.image.stride) * static_cast<size_t>(height));
            if (out.image.imageData == nullptr) {
                GLS_LOG(0, "memory allocation failed.");
                break;
            }
            // One colour of three bytes; the difference image passes 8 and 3 for its table in the
            // same way.
            const pqv::gls::FillColor fill{kFillColours[i], 1, 3};
            // The map and the source picture are reused for all colours, so the costly preparation
            // runs once for the seven files.
            const uint32_t status =
                pqv::gls::MakeOutFillImage(prepared.map.image, prepared.src.image, fill, out.image, nullptr);
            if (status != pqv::gls::GLS_OK) {
                GLS_LOG(status, "fail MakeOutFillImage");
                break;
            }
            if (!SavePQVImage(destinations[i], out.image)) {
                GLS_LOG(0, "fail SavePQVImage");
                break;
            }
        }
    }
    // The answer comes from the disk and not from the steps above, so a break in the loop has no
    // return of its own.
    for (int i = 0; i < count; ++i) {
        if (!Exists(destinations[i])) {
            GLS_LOG(0, "[%s] is not generated.", destinations[i].c_str());
            return false;
        }
    }
    return true;
}

bool GlissorWrapper::MakeOutDeltaImageFile(const std::string& source, const CC_GAMUT& sourceGamut,
                                           const CC_GAMUT& destinationGamut, const CC_TBL& table,
                                           const std::string& destination)
{
    if (!IsFile(source) || sourceGamut.points == nullptr || destinationGamut.points == nullptr ||
        table.entries == nullptr || destination.empty() || IsFolder(destination)) {
        GLS_LOG(0, "Invalid argument.");
        return false;
    }
    InOutMap prepared(*this);
    ImageHolder delta(*this), white(*this), out(*this);
    if (prepared.Make(*this, source, sourceGamut, destinationGamut)) {
        const int width = prepared.src.image.width;
        const int height = prepared.src.image.height;
        bool ready = true;
        // One four-byte value per pixel, the colour difference that MakeOutDeltaImage sorts into
        // classes.
        if (!CreatePQVImage(width, height, 1, 2, 0, true, &delta.image)) {
            GLS_LOG(0, "fail CreatePQVImage for deltaMap");
            ready = false;
        }
        // No pixels: the difference image is painted on white.
        if (!CreatePQVImage(width, height, 3, 0, 1, false, &white.image)) {
            GLS_LOG(0, "fail CreatePQVImage for whiteImg");
            ready = false;
        }
        if (!CreatePQVImage(width, height, 3, 0, 1, true, &out.image)) {
            GLS_LOG(0, "fail CreatePQVImage for outImg");
            ready = false;
        }
        const unsigned mode = 1;
        const pqv::gls::FillColor colours{&kDeltaColours[0][0], 8, 3};
        // Seven thresholds make eight classes, hence the eight colours: a difference of 0.25 lies
        // between 0.2 and 0.3 and belongs to the second colour, one of 12 to the eighth. Change
        // both tables and these counts together.
        const pqv::gls::FillRange range{kDeltaThresholds, 7};
        uint32_t status = pqv::gls::GLS_OK;
        // A chain in which the first failure logs and ends the work. The difference map has to
        // come before the picture painted from it, and saving comes last.
        if (!ready) {
            // Each missing image is logged where it was made.
        } else if ((status = pqv::gls::MakeDeltaMap(prepared.lab.image, destinationGamut, table, prepared.src.image,
                                                    delta.image, mode, nullptr)) != pqv::gls::GLS_OK) {
            GLS_LOG(status, "fail MakeDeltaMap");
        } else if ((status = pqv::gls::MakeOutDeltaImage(prepared.map.image, delta.image, white.image, colours, range,
                                                         out.image, nullptr)) != pqv::gls::GLS_OK) {
            GLS_LOG(status, "fail MakeOutDeltaImage");
        } else if (!SavePQVImage(destination, out.image)) {
            GLS_LOG(0, "fail SavePQVImage");
        }
    }
    if (!Exists(destination)) {
        GLS_LOG(0, "[%s] is not generated.", destination.c_str());
        return false;
    }
    return true;
}

// The pixels keep their size and values. The output is a BMP whatever extension the destination
// has.
bool GlissorWrapper::ConvertImageFile(const std::string& source, const std::string& destination)
{
    if (!IsFile(source) || destination.empty() || IsFolder(destination)) {
        GLS_LOG(0, "Invalid argument.");
        return false;
    }
    ImageHolder src(*this);
    if (!CreatePQVImage(source, &src.image)) {
        GLS_LOG(0, "fail CreatePQVImage for srcImg");
    } else if (!SavePQVImage(destination, src.image)) {
        GLS_LOG(0, "fail SavePQVImage");
    }
    if (!Exists(destination)) {
        GLS_LOG(0, "[%s] is not generated.", destination.c_str());
        return false;
    }
    return true;
}

void GlissorWrapper::DeleteImageFiles(const PreviewImagePaths& paths)
{
    for (const std::string& path : paths.paths) DeleteImageFile(path);
}

void GlissorWrapper::DeleteImageFile(const std::string& path)
{
    // A file that was never made is passed over silently, so the whole set can be deleted after a
    // run that stopped early.
    if (!IsFile(path)) return;
    std::error_code error;
    if (!fs::remove(path, error)) GLS_LOG(error.value(), "Failed to delete [%s].", path.c_str());
}

// Describes an image and, on request, gives it zeroed pixels. Without `allocate` the pixel pointer
// is left as it was and sizes of 0 or less are accepted. Any pointer already in the image must be
// null or come from malloc, as it may be freed here.
bool GlissorWrapper::CreatePQVImage(int width, int height, int channels, int dataType, int colorType, bool allocate,
                                    pqv::PQVImage* image)
{
    if (width > pqv::gls::IMAGE_WIDTH_MAX) {
        GLS_LOG(0, "Width[%d] is greater than pqv::gls::IMAGE_WIDTH_MAX[%d].", width, pqv::gls::IMAGE_WIDTH_MAX);
        return false;
    }
    if (height > pqv::gls::IMAGE_HEIGHT_MAX) {
        GLS_LOG(0, "height[%d] is greater than pqv::gls::IMAGE_HEIGHT_MAX[%d].", height, pqv::gls::IMAGE_HEIGHT_MAX);
        return false;
    }
    if (image == nullptr) {
        GLS_LOG(0, "pPqvImage is NULL.");
        return false;
    }
    image->width = width;
    image->height = height;
    // Rows are packed without padding. dataType 0 takes one byte per channel and 2 takes four;
    // other values are refused after width and height have been set.
    int stride = width * channels;
    if (dataType == 2) stride *= 4;
    if (dataType != 0 && dataType != 2) {
        GLS_LOG(static_cast<unsigned>(dataType), "Unsupported dataType");
        return false;
    }
    image->stride = stride;
    image->channels = channels;
    image->dataType = dataType;
    image->colorType = colorType;
    if (allocate) {
        std::free(image->imageData);
        image->imageData = nullptr;
        // calloc may return a non-null pointer for zero bytes, and a negative size would become a
        // huge one when converted to size_t.
        if (width <= 0 || height <= 0) {
            GLS_LOG(0, "memory allocation failed.");
            return false;
        }
        image->imageData = std::calloc(static_cast<size_t>(stride) * static_cast<size_t>(height), 1);
        if (image->imageData == nullptr) {
            GLS_LOG(0, "memory allocation failed.");
            return false;
        }
    }
    return true;
}

// Reads the picture as packed RGB rows, top row first. The pixels, size and stride of the image
// are replaced only when everything has succeeded, so a failed read leaves an earlier picture in
// place.
bool GlissorWrapper::CreatePQVImage(const std::string& path, pqv::PQVImage* image)
{
    if (!IsFile(path)) {
        GLS_LOG(0, "Invalid argument.");
        return false;
    }
    if (image == nullptr) {
        GLS_LOG(0, "pPqvImage is NULL.");
        return false;
    }
    image->channels = 3;
    image->dataType = 0;
    image->colorType = 1;
    // These handlers are global to libtiff and stay set after the call, for the whole process.
    TIFFSetWarningHandler(QuietTiff);
    TIFFSetErrorHandler(QuietTiff);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    // The zeros let one test catch a file that did not open and a missing size tag, along with
    // sizes out of range.
    uint32_t width = 0;
    uint32_t height = 0;
    if (tiff != nullptr) {
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    }
    if (width == 0 || height == 0 || width > static_cast<uint32_t>(pqv::gls::IMAGE_WIDTH_MAX) ||
        height > static_cast<uint32_t>(pqv::gls::IMAGE_HEIGHT_MAX)) {
        GLS_LOG(0, "[%ux%u] Failed to get the image size.", width, height);
        if (tiff != nullptr) TIFFClose(tiff);
        return false;
    }
    const size_t stride = 3 * static_cast<size_t>(width);
    auto* pixels = static_cast<uint8_t*>(std::malloc(stride * height));
    if (pixels == nullptr) {
        GLS_LOG(0, "memory allocation failed.");
        TIFFClose(tiff);
        return false;
    }
    // Libtiff delivers four bytes per pixel, held beside the three-byte result: 32.5 million
    // pixels need 130 MB here and 97.5 MB there.
    std::vector<uint32_t> raster;
    bool read = false;
    try {
        raster.resize(static_cast<size_t>(width) * height);
        // Without the top-left orientation libtiff would put the bottom row first, and the picture
        // would come out upside down.
        read = TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0) == 1;
    } catch (const std::bad_alloc&) {
        read = false;
    }
    TIFFClose(tiff);
    if (!read) {
        GLS_LOG(0, "failed LockBits.");
        std::free(pixels);
        return false;
    }
    // Drops the fourth byte, alpha, and keeps the order red, green, blue that EncodeBmp expects.
    for (size_t i = 0; i < raster.size(); ++i) {
        pixels[3 * i] = static_cast<uint8_t>(TIFFGetR(raster[i]));
        pixels[3 * i + 1] = static_cast<uint8_t>(TIFFGetG(raster[i]));
        pixels[3 * i + 2] = static_cast<uint8_t>(TIFFGetB(raster[i]));
    }
    std::free(image->imageData);
    image->imageData = pixels;
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->stride = static_cast<int32_t>(stride);
    return true;
}

bool GlissorWrapper::SavePQVImage(const std::string& path, const pqv::PQVImage& image)
{
    if (IsFolder(path)) {
        GLS_LOG(0, "[%s] is a directory path.", path.c_str());
        return false;
    }
    if (image.imageData == nullptr) {
        GLS_LOG(0, "pqvImage.imageData is NULL.");
        return false;
    }
    // Keeps Lab images and maps out of EncodeBmp, which reads three bytes per pixel.
    if (image.channels != 3 || image.dataType != 0 || image.width <= 0 || image.height <= 0) {
        GLS_LOG(0, "failed Method LockBits.");
        return false;
    }
    const std::string bytes = EncodeBmp(image);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // The flush brings out write errors still held back by buffering, such as a full disk, before
    // success is reported.
    if (!file || !file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !file.flush()) {
        GLS_LOG(0, "failed to save Bitmap.");
        // Closed first because some systems refuse to delete an open file. The partial file must
        // go, or the makers' existence check would take it for a result.
        file.close();
        std::error_code error;
        fs::remove(path, error);
        return false;
    }
    return true;
}

// Clears the pointer after freeing, so a second release does no harm. Size and format stay as they
// were.
void GlissorWrapper::ReleasePQVImage(pqv::PQVImage* image)
{
    if (image == nullptr) return;
    std::free(image->imageData);
    image->imageData = nullptr;
}

}  // namespace gls_wrap
