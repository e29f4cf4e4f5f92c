/*
 * Plays the printer and the media package for the batch run, without a network or a device. Tests
 * put contents and result codes into one shared FakePrinterState; the presenters answer from it
 * and record there what was called and sent. A presenter also works on its own copy of the media
 * header, which is empty until a receive, backup, restore, settle or backup import fills it.
 * Deleting changes this copy, and UpdateEditMediaTable then carries it to the printer state or
 * throws it away.
 */
#include "tests/batch/fake_batch_services.h"

#include <algorithm>

namespace fs = std::filesystem;

// Replaces the whole header, so media of an earlier call are gone. Each media goes into the key
// list, the flags and the checksums, because DeleteMedia fails if it is missing from one of them.
void SetPrinterMedia(FakePrinterState& state, const std::vector<FakeMedia>& media, int32_t dbTime)
{
    CPopHeader header;
    header.SetMaxMediumNum(100);
    // The same number that GetPrinterId below returns as the text "04A4"; change both together.
    header.SetProductId(0x04A4);
    header.SetPopDbTime(dbTime);
    for (const FakeMedia& m : media) {
        header.AddMediaKey(m.id);
        header.AddHiddenFlag(m.shown ? CPopHeader::kShown : CPopHeader::kHidden, m.id);
        header.AddChecksum(m.id, m.checksum);
    }
    state.header = header;
}

namespace {

// What both presenters share. package_ decides whether the media come from the package list of the
// state or from the header copy.
class FakePresenter : public virtual IBatchMediaPresenter {
public:
    FakePresenter(std::shared_ptr<FakePrinterState> state, std::string modelFolder, bool package)
        : state_(std::move(state)), modelFolder_(std::move(modelFolder)), package_(package)
    {
    }
    std::string GetModelName() const override { return modelFolder_; }
    // A package presenter answers with an empty header, even after the import of a backup has
    // filled header_.
    CPopHeader GetPopHeader() const override { return package_ ? CPopHeader() : header_; }
    uint32_t ImportMediaFile(const std::string& path, int kind, int, int* reportedKind) override
    {
        // Recorded before the checks, so a failed import shows up among the calls too.
        state_->calls.push_back("ImportMediaFile " + std::to_string(kind));
        // A result preset by the test wins over the missing file, which gives 54.
        if (state_->importResult != 0 || !fs::exists(path)) return state_->importResult != 0 ? state_->importResult : 54;
        if (reportedKind != nullptr) *reportedKind = kind;
        // Other kinds leave the header as it is; the kind is reported back for all of them.
        if (kind == kImportBackup) header_ = state_->header;
        return 0;
    }
    uint32_t GetMediaIDList(std::vector<std::string>* ids) override
    {
        *ids = package_ ? state_->packageIds : header_.GetMediaOrder();
        return 0;
    }
    // Makes up a MiniPOP whose names tell their origin: media A gets "MIT A" and "HMI A". For a
    // package it also puts something on disk, so that the caller has a file to send and to clean
    // up.
    uint32_t PullMiniPop(const std::string& id, CMiniPOP* out) override
    {
        *out = CMiniPOP({}, id);
        out->GetMitData().GetMediaNames().SetName(1, "MIT " + id);
        out->GetHmiData().GetMediaNames().SetName(1, "HMI " + id);
        if (package_) {
            // The unpacked MiniPOP of a package media and its folder.
            const fs::path archive = fs::path(modelFolder_) / (id + ".mpop");
            if (state_->undeletableMiniPops) {
                // A folder with a folder inside takes the place of the file. A plain remove fails
                // on a folder that is not empty, which plays the file that cannot be deleted.
                fs::create_directories(archive / "inside");
            } else {
                std::ofstream(archive) << id;
            }
            // The path goes in through the constructor, so a second object is made and the names
            // set above are copied over.
            CMiniPOP withArchive(archive.string(), id);
            withArchive.GetMitData() = out->GetMitData();
            withArchive.GetHmiData() = out->GetHmiData();
            *out = withArchive;
        }
        return 0;
    }
    uint32_t GetMediaNamebyMediaID(const std::string& id, std::string* mitName, std::string* hmiName, int) override
    {
        // An entry for this media ends the call with its result and leaves both names untouched.
        if (const auto r = state_->pullNameResults.find(id); r != state_->pullNameResults.end()) return r->second;
        *mitName = "MIT " + id;
        *hmiName = "HMI " + id;
        return 0;
    }

protected:
    std::shared_ptr<FakePrinterState> state_;
    std::string modelFolder_;
    bool package_;
    // This presenter's view of the printer's table; it can differ from state_->header between a
    // delete and the update.
    CPopHeader header_;
};

class FakePrinterPresenter final : public FakePresenter, public IBatchPrinterPresenter {
public:
    FakePrinterPresenter(std::shared_ptr<FakePrinterState> state, std::string modelFolder)
        : FakePresenter(std::move(state), std::move(modelFolder), false)
    {
    }
    // The kind is filled in even when the preset result is a failure.
    uint32_t GetCapability(int* kind) override
    {
        *kind = state_->serviceKind;
        return state_->capabilityResult;
    }
    uint32_t ReceivePopHeaderFile() override
    {
        // After a failed receive the old copy stays, which is empty in a new presenter.
        if (state_->receivePopHeader == 0) header_ = state_->header;
        return state_->receivePopHeader;
    }
    uint32_t ReceiveMitMapFile() override { return state_->receiveMitMap; }
    uint32_t ReceiveMiniPopFile(const std::string&, int) override { return 0; }
    uint32_t GetPrinterId(std::string* id) override
    {
        *id = "04A4";
        return state_->printerIdResult;
    }
    uint32_t GetCalibrationGroup(std::string* group) override
    {
        *group = "55";
        return 0;
    }
    uint32_t PullMitMapFilePath(std::string* path) override
    {
        *path = modelFolder_ + "/mediaFile/mit_map.xml";
        return 0;
    }
    // The media has to be in header_, so a header must have been taken over before.
    uint32_t GetShowFlag(const std::string& id, bool* shown) override
    {
        *shown = header_.GetHiddenFlags().at(id) == CPopHeader::kShown;
        return 0;
    }
    uint32_t CheckCantDeleteMedia(const std::string& id, bool* cantDelete) override
    {
        *cantDelete = state_->protectedMedia.count(id) != 0;
        return 0;
    }
    // Like the printer: only the first calibrated media of the list.
    uint32_t GetExecutedCalibrationMediaList(const std::vector<std::string>& candidates, bool* found,
                                             std::vector<std::string>* calibrated) override
    {
        *found = false;
        calibrated->clear();
        // The order of the candidates decides: with A and B both calibrated, the list A, B yields
        // A alone. To learn about B, the caller has to ask again without A.
        for (const std::string& id : candidates)
            if (state_->calibrated.count(id) != 0) {
                *found = true;
                calibrated->push_back(id);
                break;
            }
        return 0;
    }
    uint32_t DeleteMedia(const std::string& id) override
    {
        state_->calls.push_back("DeleteMedia " + id);
        // The removals stop at the first one that fails and give 54; those already done are not
        // undone. The printer state is not touched yet.
        return header_.RemoveMediaKey(id) && header_.RemoveHiddenFlag(id) && header_.RemoveChecksum(id) ? 0 : 54;
    }
    // updateTaken together with a failing updateTable plays a printer that took the table although
    // the call reports an error. Without it, a failure brings deleted media back into header_.
    uint32_t UpdateEditMediaTable(int kind) override
    {
        state_->calls.push_back("UpdateEditMediaTable " + std::to_string(kind));
        // A table the printer did not take leaves the printer's as it was.
        if (state_->updateTable == 0 || state_->updateTaken) state_->header = header_;
        else header_ = state_->header;
        return state_->updateTable;
    }
    uint32_t BackupMedia(const std::string& path, bool) override
    {
        // The copy is refreshed whatever the result, but the file is written only on success.
        header_ = state_->header;
        if (state_->backup == 0) std::ofstream(path) << "backup of the printer";
        return state_->backup;
    }
    uint32_t RestoreMedia(const std::string& path, int, int, const std::string&, bool deleteSource) override
    {
        state_->calls.push_back("RestoreMedia");
        if (!fs::exists(path)) return 54;
        // The ids are noted and the source is removed before the result counts, so both also
        // happen when the restore fails. Just a missing file ends the call earlier, with 54.
        restored_ = state_->restoredHeader.GetMediaOrder();
        if (deleteSource) fs::remove(path);
        if (state_->restore == 0) state_->header = header_ = state_->restoredHeader;
        return state_->restore;
    }
    uint32_t SendMedia(const std::string& miniPopPath, bool, int) override
    {
        // The file name without its extension is the media: A.mpop, as PullMiniPop names it, gives
        // A. The file itself is not opened.
        const std::string id = fs::path(miniPopPath).stem().string();
        // Noted before the result is looked up, so refused media are in the list as well; media
        // without a preset result succeed.
        state_->sent.push_back(id);
        const auto result = state_->sendResults.find(id);
        return result == state_->sendResults.end() ? 0 : result->second;
    }
    uint32_t SettleWithPrinter() override
    {
        state_->calls.push_back("SettleWithPrinter");
        // Drops changes to the copy that the printer state does not have.
        if (state_->settle == 0) header_ = state_->header;
        return state_->settle;
    }
    std::string SentChecksum(const std::string& id) const override
    {
        const auto sent = state_->sentChecksums.find(id);
        // An empty text stands for a media without a preset checksum.
        return sent == state_->sentChecksums.end() ? std::string() : sent->second;
    }
    std::vector<std::string> RestoredMediaIds() const override { return restored_; }

private:
    std::vector<std::string> restored_;
};

// The package side mostly gives fixed answers. The product id is the comparison a test can make
// fail, through packageProductId.
class FakePackagePresenter final : public FakePresenter, public IBatchPackagePresenter {
public:
    FakePackagePresenter(std::shared_ptr<FakePrinterState> state, std::string modelFolder)
        : FakePresenter(std::move(state), std::move(modelFolder), true)
    {
    }
    uint32_t PutMitMapPath(const std::string&) override { return 0; }
    uint32_t CompareUsbProductId(const std::string& id) override
    {
        return id == state_->packageProductId ? 0 : 54;
    }
    uint32_t ComparePrinterKey(const std::string&) override { return 0; }
    uint32_t GetMediaIDByCategory(const std::string&, std::vector<std::string>* ids) override
    {
        // Emptied so that ids from an earlier use of the caller's list do not pass for a result.
        ids->clear();
        return 0;
    }
    uint32_t PullMitParam(const std::string&, int, std::string*) override { return 54; }
    bool IsSpecialCalibrationMedia(const std::string&) override { return false; }
    uint32_t ReadMediaFileDefault(const std::string&, const std::string&) override { return 0; }
};

}  // namespace

std::unique_ptr<IBatchPrinterPresenter> FakeBatchServices::MakePrinterPresenter(const CPrinterDiscoverData& printer,
                                                                                const std::string&,
                                                                                const std::string& modelFolder, bool,
                                                                                bool)
{
    // Kept so that a test can see which printer the run asked for. The new presenter starts with
    // an empty header copy but shares the state with the earlier ones.
    lastPrinter = printer;
    return std::make_unique<FakePrinterPresenter>(state_, modelFolder);
}

std::unique_ptr<IBatchPackagePresenter> FakeBatchServices::MakePackagePresenter(const CPrinterDiscoverData&,
                                                                                const std::string&,
                                                                                const std::string& modelFolder, bool,
                                                                                bool)
{
    return std::make_unique<FakePackagePresenter>(state_, modelFolder);
}

uint32_t FakeBatchServices::GetPrinterCapabilityData(const CPrinterDiscoverData&)
{
    return state_->printerData;
}

uint32_t FakeBatchServices::CheckRollInputbinSupport(bool* roll)
{
    *roll = true;
    return 0;
}

uint32_t FakeBatchServices::CheckSupportAsfInputbinFromPhysical(bool* asf)
{
    *asf = false;
    return 0;
}

// Looks the path up among the headers set by the test and reads nothing from disk. The text has to
// match exactly; an unlisted path gives 7 and leaves the header alone.
uint32_t FakeBatchServices::ReadPopHeader(const std::string& path, CPopHeader* header)
{
    const auto file = state_->popHeaderFiles.find(path);
    if (file == state_->popHeaderFiles.end()) return 7;
    *header = file->second;
    return 0;
}
