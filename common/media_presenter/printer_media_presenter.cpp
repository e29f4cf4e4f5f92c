#include "common/media_presenter/printer_media_presenter.h"

#include <string_view>
#include <utility>

#include "common/media_files/media_file_parser.h"

namespace {

constexpr std::string_view kTestPrintPaperSizes[] = {
    "iso_a4_210x297mm",   "iso_a3_297x420mm",       "iso_a2_420x594mm",
    "na_letter_8.5x11in", "custom_oxlen_329x483mm", "na_c_17x22in",
};

}  // namespace

CPrinterMediaPresenter::CPrinterMediaPresenter(const CPrinterDiscoverData& printer, std::string rootMediaFolder,
                                               std::string printerMediaFolder, bool rollInputBinSupported,
                                               bool asfInputBinSupported, platform::Clock& clock)
    : CMediaPresenter(printer, std::move(rootMediaFolder), std::move(printerMediaFolder), rollInputBinSupported,
                      asfInputBinSupported),
      CPrinterMediaQueries(clock),
      connector_(printer)
{
}

CPrinterMediaPresenter::CPrinterMediaPresenter(const CPrinterMediaPresenter& other)
    : CMediaPresenter(other),
      CPrinterMediaQueries(other),
      connector_(other.connector_),
      pendingDeletions_(other.pendingDeletions_),
      restoreEntries_(other.restoreEntries_),
      restoreMediaKeys_(other.restoreMediaKeys_),
      restoreSendPopHeaderPaths_(other.restoreSendPopHeaderPaths_),
      restoreArchivePaths_(other.restoreArchivePaths_),
      maskSetName_(other.maskSetName_),
      restoreBefore_(other.restoreBefore_),
      restoreSnapshots_(other.restoreSnapshots_),
      restoreBasePath_(other.restoreBasePath_),
      unconfirmedStoreHeader_(other.unconfirmedStoreHeader_),
      unconfirmed_(other.unconfirmed_),
      sentChecksums_(other.sentChecksums_),
      restoredMediaIds_(other.restoredMediaIds_)
{
    RebindRestoreEntries();
}

CPrinterMediaPresenter& CPrinterMediaPresenter::operator=(const CPrinterMediaPresenter& other)
{
    if (this == &other) return *this;
    CMediaPresenter::operator=(other);
    CPrinterMediaQueries::operator=(other);
    connector_ = other.connector_;
    pendingDeletions_ = other.pendingDeletions_;
    restoreEntries_ = other.restoreEntries_;
    restoreMediaKeys_ = other.restoreMediaKeys_;
    restoreSendPopHeaderPaths_ = other.restoreSendPopHeaderPaths_;
    restoreArchivePaths_ = other.restoreArchivePaths_;
    maskSetName_ = other.maskSetName_;
    restoreBefore_ = other.restoreBefore_;
    restoreSnapshots_ = other.restoreSnapshots_;
    restoreBasePath_ = other.restoreBasePath_;
    unconfirmedStoreHeader_ = other.unconfirmedStoreHeader_;
    unconfirmed_ = other.unconfirmed_;
    sentChecksums_ = other.sentChecksums_;
    restoredMediaIds_ = other.restoredMediaIds_;
    RebindRestoreEntries();
    return *this;
}

CPrinterMediaPresenter::~CPrinterMediaPresenter() = default;

void CPrinterMediaPresenter::ClearRestoreLists()
{
    restoreEntries_.clear();
    restoreMediaKeys_.clear();
    restoreSendPopHeaderPaths_.clear();
    restoreArchivePaths_.clear();
    maskSetName_.clear();
    restoreBefore_ = CPopHeader();
    restoreSnapshots_.clear();
    restoreBasePath_.clear();
}

void CPrinterMediaPresenter::AppendRestoreItem(const std::string& mediaKey, const std::string& sendPopHeaderPath,
                                               const std::string& archivePath)
{
    restoreMediaKeys_.push_back(mediaKey);
    restoreSendPopHeaderPaths_.push_back(sendPopHeaderPath);
    restoreArchivePaths_.push_back(archivePath);
    // The lists may have moved their texts.
    RebindRestoreEntries();
}

void CPrinterMediaPresenter::BuildRestoreEntries()
{
    restoreEntries_.assign(restoreMediaKeys_.size(), RestoreEntry{});
    RebindRestoreEntries();
}

void CPrinterMediaPresenter::RebindRestoreEntries()
{
    for (size_t i = 0; i < restoreEntries_.size(); ++i) {
        restoreEntries_[i] = {&restoreMediaKeys_.at(i), &restoreSendPopHeaderPaths_.at(i), &restoreArchivePaths_.at(i)};
    }
}

std::vector<MediaDataItem> CPrinterMediaPresenter::RestoreItems() const
{
    std::vector<MediaDataItem> items;
    items.reserve(restoreEntries_.size());
    for (const RestoreEntry& entry : restoreEntries_) {
        items.push_back({*entry.mediaKey, *entry.sendPopHeaderPath, *entry.archivePath});
    }
    return items;
}

bool CPrinterMediaPresenter::ReadPopHeader(const std::string& path, CPopHeader* header)
{
    return header != nullptr && ::ReadPopHeader(*header, path) == PARSE_SUCCESS;
}

bool CPrinterMediaPresenter::WritePopHeader(const std::string& path, const CPopHeader& header)
{
    return ::WritePopHeader(header, path) == PARSE_SUCCESS;
}

bool CPrinterMediaPresenter::ReadMiniPop(const std::string& archivePath, const std::string& mitMapPath,
                                         int32_t languageId, CMiniPOP* miniPop)
{
    return miniPop != nullptr && ReadMiniPOP(archivePath, mitMapPath, *miniPop, languageId) == PARSE_SUCCESS;
}

bool CPrinterMediaPresenter::CheckTestPrintPaperSize(const std::string& paperSize)
{
    for (std::string_view size : kTestPrintPaperSizes) {
        if (size == paperSize) return true;
    }
    return false;
}
