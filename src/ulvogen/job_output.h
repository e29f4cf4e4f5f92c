#pragma once

// The job file: ULVO documents copied from templates line by line (with
// overrides, suppression and the data sizes filled in) and the raster sink
// that places raster bytes into it.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "src/ulvogen/gen_diagnostics.h"
#include "src/ulvogen/job_config.h"

namespace ulvogen {

// A template line with this text, or one that an override with this value
// hits, is left out of the document.
inline constexpr const char* kSuppressionMarker = "ULVOGEN_SUPPRESSION";

// Free space a job leaves on the file system it writes to: the program's
// settings and logs still need room after it, and the program takes a disk
// with less than 3 MiB free for a full one. A write that would eat into it
// fails the job before its bytes go out.
inline constexpr uint64_t kFreeSpaceReserve = uint64_t{4} << 20;

// Template line reader: a line ends at LF or CR (a CR LF pair thus gives an
// extra empty line); at most kLineCapacity bytes are kept. False at the end
// of the file when nothing was read.
bool ReadTemplateLine(FILE* file, std::string& line);
void StripUtf8Bom(std::string& line);

// Line edits; each raises its result code on failure.
void ApplyOverride(std::string& line, const OverridePair& pair, const GenDiagnostics& diag);
void ReplaceElementValue(std::string& line, const std::string& oldValue,
                         const std::string& newValue, const GenDiagnostics& diag);
void replaceCorrectSize(std::string& line, uint64_t value, const GenDiagnostics& diag);
// "ON" when more data follows the chunk, "OFF" for the last one.
void replaceCorrectContinueFlug(std::string& line, bool moreFollows, const GenDiagnostics& diag);

class JobOutput {
public:
    explicit JobOutput(const GenDiagnostics& diag) : diag_(diag) {}
    ~JobOutput();
    JobOutput(const JobOutput&) = delete;
    JobOutput& operator=(const JobOutput&) = delete;

    // Chunk buffer, job file name, cleared tables and totals, the templates;
    // creates the job file unless the single-SendData layout is asked for
    // (`splitDataSize` 0). `splitDataSizeSetting` is the given size, 0 when
    // none was given.
    void SetupOutput(const GenJobConfig& config, int32_t splitDataSizeSetting);
    void RegisterTemplate(const std::string& path, int type);
    void ULVO_SetOverRideKeyValue(const std::vector<OverridePair>& pairs);
    void SetVendorCmdGiven(bool given) { vendorCmdGiven_ = given; }

    void ULVO_SendJobSJ();
    void ULVO_SendJobSJC();
    void ULVO_SendJobSC();
    void ULVO_SendJobVC();
    void ULVO_SendJobEJ();

    // The raster sink: every raster byte passes through here.
    void WriteRasterBytes(const uint8_t* bytes, size_t length);
    void FlushRasterBytes();

    // Single-SendData layout: the raster first goes to `tempPath`, then the
    // job file is created and the documents and the raster follow.
    void OpenTemporaryOutput(const std::string& tempPath, int32_t failCode);
    void CreateJobFile(int32_t failCode);
    void SendSingleSendData(const std::string& tempPath);

    // Closes the current output; a failed close (data not written) raises.
    void CloseOutput();

    const std::string& JobFileName() const { return jobFileName_; }
    uint64_t JobBytes() const { return jobBytes_; }
    uint64_t RawRasterBytes() const { return rawRasterBytes_; }
    const std::string& TemplatePath(int type) const { return templatePaths_[type]; }

private:
    enum class DocumentKind { Plain, SendData, EndJob };
    struct DocumentCodes {
        int32_t cannotOpen;
        int32_t noMemory;
        const char* memoryText;
    };

    bool OpenOutput(const std::string& name, bool isJobFile);
    void WriteDocument(int type, const DocumentCodes& codes, DocumentKind kind, uint64_t dataSize,
                       bool moreFollows);
    void sendDataRaster(const uint8_t* bytes, size_t length, bool moreFollows);
    void FlushChunk(bool moreFollows);
    void EnsureRoom(uint64_t length);
    void WriteOut(const void* bytes, size_t length);

    const GenDiagnostics& diag_;
    FILE* output_ = nullptr;
    std::string outputName_;
    bool outputIsJobFile_ = false;
    std::string jobFileName_;
    std::unique_ptr<uint8_t[]> chunk_;
    size_t chunkCapacity_ = 0;
    size_t chunkFill_ = 0;
    int32_t splitDataSizeSetting_ = 0;
    std::vector<OverridePair> overrides_;
    std::array<std::string, kTemplateCount> templatePaths_;
    std::vector<std::string> sendDataLines_;
    bool sendDataLoaded_ = false;
    bool vendorCmdGiven_ = false;
    uint64_t jobBytes_ = 0;
    uint64_t rawRasterBytes_ = 0;
    // Bytes the current output may still take before the free space is
    // asked again.
    uint64_t roomLeft_ = 0;
};

}  // namespace ulvogen
