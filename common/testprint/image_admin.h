#pragma once

// Image operations of test prints and colour charts: sizes, resolutions and
// pixel formats, the uncompressed-TIFF check, redrawing as TIFF, one line of
// caption text rendered into a bitmap file, and the paper a test print needs.
// Paths are UTF-8.

#include <cstdint>
#include <cstdio>
#include <string>

// Outputs of CImageAdmin::CalcTestPrintLayout.
struct TestPrintLayout {
    double totalLengthMetres = 0;
    int widthMm = 0;
    int lengthMm = 0;
    int totalLengthInches = 0;
    double widthInches = 0;
    double lengthInches = 0;
};

class CImageAdmin {
public:
    // Makes sure the process has a graphics context for off-screen drawing
    // (without a display) while the object lives.
    CImageAdmin();
    virtual ~CImageAdmin();
    CImageAdmin(const CImageAdmin&) = delete;
    CImageAdmin& operator=(const CImageAdmin&) = delete;

    // True for 8 bits per sample RGB without alpha.
    bool IsRgb24Image(const std::string& path);
    // Pixel size; false for a null output or an image that cannot be read.
    bool GetImageSize(const std::string& path, int* width, int* height);
    // Whole centimetres plus one, from pixel size and resolution (72 dpi
    // when the file gives none).
    bool GetImageSizeAndResolution(const std::string& path, double* widthCm, double* heightCm);
    // Reads the first directory's Compression entry; *uncompressed is set
    // when it is 1. False for no TIFF, no entry, or a short file.
    bool IsUncompressedTiff(const std::string& path, bool* uncompressed);
    // Redraws the image at the given resolution keeping its physical size,
    // as an uncompressed 24-bit TIFF.
    bool ConvertToTiffAtResolution(int dpiH, int dpiV, const std::string& source, const std::string& target);
    // Redraws the TIFF at the given pixel size over the same file.
    bool SaveAsTiff(int width, int height, const std::string& path);
    // One line of text, `colour` as blue, green, red, `resolution` giving the
    // line height (55 pixels at 600); a 24-bit bitmap that says 300 dpi.
    bool DrawTextToBitmap(const std::string& path, const char* text, const uint8_t* colour, int resolution);
    void CalcTestPrintLayout(const std::string& imagePath, const std::string& scratchBitmap, int prints,
                             bool withFileNameLine, bool withExtraLine, bool shortTail, TestPrintLayout* layout);
    // The TIFF encoder's MIME type; always present here.
    bool GetTiffEncoderClsid(std::string* mimeType);
    // Four bytes in the byte order of `order` ('I' little, 'M' big).
    bool ReadTiffLong(FILE* file, char order, uint32_t* value);
};
