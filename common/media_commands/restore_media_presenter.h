#pragma once

// The preparation of a restore (CRestoreMediaDlg): the chosen backup file
// is copied into the current printer's media folder, its media are read into
// a new package presenter under a fresh folder of the program's temporary
// folder, the backup must belong to the printer's model, and the presenter
// is registered in the document as the one to add from. The dialog runs it
// for a file the user picks; the restore command runs it without a window
// for a file it was given.

#include <cstdint>
#include <functional>
#include <string>

#include "common/media_commands/command_support.h"
#include "common/printer_access/printer_discover_data.h"

class CTVLDoc;

class RestoreMediaPresenter {
public:
    struct Seams {
        // The discovered printer of the serial number and address.
        std::function<bool(CTVLDoc& document, const CPrinterDiscoverData& printer, CPrinterDiscoverData* found)>
            findPrinter;
        // Seconds since 1970, for the model folder's name.
        std::function<long long()> now;
    };
    // What a new presenter starts with; tests and the screens change it.
    static Seams& DefaultSeams();

    RestoreMediaPresenter(CTVLDoc& document, int32_t languageId, mediacmd::RunProgressFn runProgress);

    Seams& GetSeams() { return seams_; }

    // What a preparation did to the OK button.
    enum class Outcome { kUnchanged, kPrepared, kFailed };
    // Button 1105: asks for the backup file (its path goes to `pathField`)
    // and prepares it.
    Outcome OnReference(WindowHandle owner, const std::function<void(const std::string&)>& pathField);
    // The same for a given file, without any window: 1 when prepared.
    int Restore(const std::string& backupPath);
    // OK: the prepared copy becomes the document's restore file.
    int SaveRestorePath();

    const std::string& RestorePath() const { return restorePath_; }

private:
    // 0 prepared; a message id; or kNotRun when the user stopped it.
    static constexpr uint32_t kNotRun = 0xFFFFFFFFu;
    uint32_t Prepare(const std::string* givenPath, WindowHandle owner,
                     const std::function<void(const std::string&)>& pathField);

    CTVLDoc& document_;
    int32_t languageId_;
    mediacmd::RunProgressFn runProgress_;
    Seams seams_;
    std::string restorePath_;
};
