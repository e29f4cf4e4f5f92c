/*
 * Turns one job configuration file into a printable job file and reports the outcome as a number.
 * The path is resolved, parseParameter fills the settings, and a JobOutput carries documents and
 * raster bytes to disk. A splitDataSize of 0 sends the raster to a temporary file first, since its
 * SendData document must state the size ahead of the bytes; other values write straight into the
 * job file. Failures travel as exceptions up to GenerateJob, which converts them to result codes.
 */
#include "src/ulvogen/job_driver.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/folders.h"
#include "src/ulvogen/job_config.h"
#include "src/ulvogen/job_output.h"
#include "src/ulvogen/raster_stream.h"

namespace ulvogen {

namespace {

constexpr const char* kTempFileName = "TEMP_ULVOGEN.dat";
constexpr size_t kSendDataPiece = 1024;

std::string FullPath(const char* configPath, const GenDiagnostics& diag)
{
    std::error_code error;
    std::filesystem::path full;
    if (configPath != nullptr && configPath[0] != '\0') {
        full = std::filesystem::absolute(configPath, error).lexically_normal();
    }
    // The error_code form of absolute() does not throw on a file system error, so such a failure
    // ends as -43 here and not as the catch-all code.
    if (configPath == nullptr || configPath[0] == '\0' || error || full.string().size() >= kPathCapacity) {
        PrintError(diag, "cannot get full path of %s\n", configPath != nullptr ? configPath : "");
        RaiseCode(-43);
    }
    return full.string();
}

// The configuration path with its last extension replaced by ".dat"; only
// a "." in the file name itself counts.
std::string DefaultOutPath(const std::string& fullPath)
{
    const size_t slash = fullPath.rfind('/');
    const size_t dot = fullPath.rfind('.');
    // "/x/job.v2.txt" gives "/x/job.v2.dat", while "/a.b/job" keeps its whole name and gives
    // "/a.b/job.dat".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? fullPath.substr(0, dot) : fullPath) + ".dat";
}

// Feeds a ready-made raster file through the same chunking as generated raster; the last chunk
// stays buffered until FlushRasterBytes.
void CopySendDataFile(const std::string& configured, JobOutput& output, const GenDiagnostics& diag)
{
    const std::string path = NormaliseSeparators(configured);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        PrintError(diag, "ERROR!: Can't open file \"%s\"\n", configured.c_str());
        RaiseCode(-74);
    }
    uint8_t piece[kSendDataPiece];
    size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, file.get())) > 0) output.WriteRasterBytes(piece, got);
    // fread returns 0 at the end and on an error alike, so only ferror tells a truncated read from
    // a complete one.
    if (std::ferror(file.get())) {
        PrintError(diag, "ERROR!: Can't open file \"%s\"\n", configured.c_str());
        RaiseCode(-74);
    }
}

void WriteRasterStream(const GenJobConfig& config, JobOutput& output, const GenDiagnostics& diag)
{
    SGRasterWriter raster(output, diag);
    raster.SGRaster_Reset();
    raster.SGRaster_BeginJob(config);
    for (size_t i = 0; i < config.images.size(); ++i) {
        // The first section relies on the reset made before BeginJob; repeating it here would also
        // discard whatever BeginJob set up in the writer.
        if (i > 0) raster.SGRaster_Reset();
        raster.ApplyImageSettings(config.images[i]);
        raster.WriteImageSection(config.images[i]);
    }
    raster.SGRaster_EndJob();
}

void SendLeadingDocuments(JobOutput& output)
{
    output.ULVO_SendJobSJ();
    output.ULVO_SendJobSJC();
    output.ULVO_SendJobSC();
    output.ULVO_SendJobVC();
}

}  // namespace

void makeULVODataImpl(const char* configPath, const GenDiagnostics& diag)
{
    const std::string fullPath = FullPath(configPath, diag);
    const size_t slash = fullPath.rfind('/');

    GenJobConfig config;
    config.cfgFolder = slash == std::string::npos ? "." : fullPath.substr(0, slash);
    std::vector<OverridePair> overrides;
    bool vendorCmdGiven = false;
    parseParameter(fullPath, DefaultOutPath(fullPath), config, overrides, vendorCmdGiven, diag);

    JobOutput output(diag);
    // SetupOutput clears the overrides and the vendor flag, so both setters must follow it. An
    // unset size (-1) is passed as 0: raster then goes out without SendData documents, yet the job
    // file is opened at once.
    output.SetupOutput(config, config.splitDataSize != -1 ? config.splitDataSize : 0);
    if (!overrides.empty()) output.ULVO_SetOverRideKeyValue(overrides);
    output.SetVendorCmdGiven(vendorCmdGiven);

    // The single-SendData layout needs the raster size before the raster:
    // the raster goes to a temporary file first, in a folder of its own so
    // that jobs of other users or processes cannot meet it.
    std::string tempFolder;
    std::string tempPath;
    // A failed job ends by an exception at any step: the folder goes with
    // it, whatever it holds by then.
    struct FolderRemover {
        std::string folder;
        // Runs before the destructor of output, so after a failure the temporary file may still be
        // open when removed, which POSIX permits. The error_code keeps remove_all from throwing
        // file system errors during unwinding.
        ~FolderRemover()
        {
            std::error_code ignored;
            if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
        }
    } remover;
    if (config.splitDataSize != 0) {
        SendLeadingDocuments(output);
    } else {
        const std::string base = platform::TempFolder().string();
        // 16 is the length of kTempFileName; with the separator and the 15-character folder part,
        // a base of 4064 or more is refused.
        if (base.size() + 1 + 16 + std::string("ulvogen-XXXXXX/").size() >= kPathCapacity) {
            PrintError(diag, "ERROR!: Configuration file has too int32_t filename.\n");
            RaiseCode(-68);
        }
        const auto folder = platform::MakeUniqueTempFolder("ulvogen-", base);
        // The fallback name serves only the error message; remover is armed only for a folder that
        // was really created.
        tempFolder = folder ? folder->string() : base + "/ulvogen-XXXXXX";
        tempPath = tempFolder + "/" + kTempFileName;
        if (folder) remover.folder = tempFolder;
        if (!folder) {
            PrintError(diag, "ERROR!: Can't open the file \"%s\".\n", tempPath.c_str());
            RaiseCode(-46);
        }
        output.OpenTemporaryOutput(tempPath, -46);
    }

    if (!config.sendDataFile.empty()) {
        CopySendDataFile(config.sendDataFile, output, diag);
    } else {
        WriteRasterStream(config, output, diag);
    }
    // Must come before any close: the final chunk is still in memory, and this call marks it as
    // the last.
    output.FlushRasterBytes();

    if (config.splitDataSize == 0) {
        // Closing first pushes the raster to disk, where SendSingleSendData reopens it by name,
        // and frees the output for the job file.
        output.CloseOutput();
        output.CreateJobFile(-47);
        SendLeadingDocuments(output);
        output.SendSingleSendData(tempPath);
        if (std::remove(tempPath.c_str()) != 0) {
            PrintError(diag, "ERROR!: Can't delete file \"%s\"\n", tempPath.c_str());
            RaiseCode(-48);
        }
        ::rmdir(tempFolder.c_str());
    }
    // EndJob reports the running byte count, so it has to follow all other output.
    output.ULVO_SendJobEJ();
    // The destructor would close the file too, but ignores a failing fclose; this call raises it.
    output.CloseOutput();
    PrintOut(diag, "done.\n");
}

int32_t GenerateJob(const char* configPath, const GenDiagnostics& diag) noexcept
{
    int32_t result = kOk;
    try {
        makeULVODataImpl(configPath, diag);
    } catch (const GenFailure& failure) {
        result = failure.code;
    } catch (...) {
        result = kOtherFailure;
    }
    std::fflush(diag.out);
    std::fflush(diag.err);
    return result;
}

}  // namespace ulvogen
