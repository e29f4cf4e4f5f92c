#pragma once

// The raster stream: escape sequences and compressed plane rows built from
// the "[Image]" sections, written through the job output's raster sink.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/ulvogen/gen_diagnostics.h"
#include "src/ulvogen/job_config.h"
#include "src/ulvogen/job_output.h"

namespace ulvogen {

constexpr size_t kMaxTableFiles = 6;

struct SGRasterState {
    std::array<std::string, kMaxTableFiles> tableFiles;
    std::array<bool, kMaxTableFiles> tableSet{};
    int32_t colorSpace = 0;
    int32_t numOfPlanes = 0;
    int32_t compression = 0;
    int32_t writerMode = -1;
    std::array<int32_t, kDepthCount> pixelDepths;
    int32_t resolutionH = -1, resolutionV = -1, printableWidth = -1;
    int32_t currentMethod = 0;
    int64_t pendingSkip = 0;
    bool seedReset = false;
    bool rowBlankSoFar = false;
    // Encoded rows, and 16-bit rows split into high and low bytes.
    std::vector<uint8_t> encodeOut, splitHigh, splitLow;

    SGRasterState() { pixelDepths.fill(-1); }
};

struct EncodedPlaneBand;
class EncodeCrew;

class SGRasterWriter {
public:
    SGRasterWriter(JobOutput& sink, const GenDiagnostics& diag);
    ~SGRasterWriter();
    SGRasterWriter(const SGRasterWriter&) = delete;
    SGRasterWriter& operator=(const SGRasterWriter&) = delete;

    void SGRaster_Reset();
    int SGRaster_SetImageProcessingFile(size_t index, const std::string& path);
    void SGRaster_BeginJob(const GenJobConfig& config);
    void ApplyImageSettings(const ImageSection& section);
    void WriteImageSection(const ImageSection& section);
    void SGRaster_EndJob();

    const SGRasterState& State() const { return state_; }

private:
    struct Plane;
    struct ImageWork;

    void Emit(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SendBytes(const uint8_t* bytes, size_t length);
    void SendRowCommand(char terminator, size_t length, const uint8_t* bytes);
    void SGRaster_SendTableFile(const std::string& path, bool& tableStepEnded);
    std::vector<uint8_t> RasterConfiguration() const;
    void SGRaster_ConfigureRaster(const std::vector<uint8_t>& data);
    void SGRaster_BeginImage(const ImageSection& section);
    void WriteOffset(int32_t value, int32_t sign);
    void SGRaster_SetCompression(int32_t method);
    bool SGRaster_AllocEncodeBuffers(const ImageWork& work);
    void SendPendingSkip();
    void SGRaster_WriteBand(ImageWork& work, int32_t rows);
    bool RowIsBlank(const ImageWork& work, int32_t y) const;
    void SGRaster_WriteRow(ImageWork& work, size_t planeIndex, int32_t y);
    void SGRaster_WriteSgrcBand(ImageWork& work, int32_t rows);

    JobOutput& sink_;
    const GenDiagnostics& diag_;
    SGRasterState state_;
    std::vector<uint8_t> lastConfiguration_;
    // sgrc codes of the planes of a band, kept from band to band.
    std::vector<std::unique_ptr<EncodedPlaneBand>> encodedBands_;
    // Threads that encode them, started with the first sgrc band.
    std::unique_ptr<EncodeCrew> crew_;
};

}  // namespace ulvogen
