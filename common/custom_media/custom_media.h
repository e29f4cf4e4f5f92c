#pragma once

// The custom media engine: free functions that make a custom media from a
// base media, name it, give it ICC profiles, and the parameters, folders
// and files every part of the engine and the editors share. Each function
// takes the media presenter that holds the media (and, where the printer is
// involved, the printer presenter) and a media key; it works on copies of
// the media and changes the presenter's store only through the presenter.
// Functions answer bool, or int 0 for success and 54 for a failure of their
// own, passing other codes of the presenters through unchanged.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/MifManagementLib/connect_identifier_info.h"  // kCustomMediaKeyPrefix
#include "common/model/hmi_data.h"
#include "common/model/mini_pop.h"
#include "common/model/mit_data.h"

class CMediaPresenter;
class CPrinterMediaPresenter;

// ---- ids, marks and parameters ------------------------------------------------

// Every media key of a store is kCustomMediaKeyPrefix (the package store's
// constant) followed by the media's MIT parameter 0; a custom media's is an
// upper-case UUID text.
// The HMI medium category that makes a media a custom media.
inline constexpr const char* kCustomMediumCategory = "14";
// The printer's built-in profile; no file of a media carries this name.
inline constexpr const char* kDefaultIccProfileName = "OX_WQPrinter_Profile2015.icc";
// The failure of the engine's own steps.
inline constexpr int kCustomMediaFailure = 54;

// MIT parameters of a custom media by number (the model's MitParamId names
// the ones the rest of the program uses too).
namespace custommit {
using Id = CMitData::MitParamId;
inline constexpr Id kMediaId = Id(0);                 // the key's UUID text
inline constexpr Id kCustomMediaFlag = CMitData::CUSTOM_MEDIA_FLAG;  // "1"
inline constexpr Id kBaseMediaId = CMitData::BASE_MEDIA_ID;          // MIT 0 of the base media
inline constexpr Id kBaseMediumCategory = Id(3);      // HMI medium category of the base media
inline constexpr Id kLfAdjustDone = Id(4);            // "1" done, "0" not done
inline constexpr Id kCreationReset5 = Id(5);          // "0" on creation
inline constexpr Id kCreateCustomFlag = CMitData::CREATE_CUSTOM_FLAG;  // "0" on creation
inline constexpr Id kInkUseAmount = CMitData::INK_USE_AMOUNT;
inline constexpr Id kInkUseAmountCad = CMitData::INK_USE_AMOUNT_CAD;
inline constexpr Id kInkUseAmountFluorescence = CMitData::INK_USE_AMOUNT_FLUORESCENCE;
inline constexpr Id kCalibrationYear = Id(10);        // 10 to 14: UTC year, month, day, hour, minute
inline constexpr Id kCalibrationMonth = Id(11);
inline constexpr Id kCalibrationDay = Id(12);
inline constexpr Id kCalibrationHour = Id(13);
inline constexpr Id kCalibrationMinute = Id(14);
inline constexpr Id kPanelNameSecondPart = Id(15);
inline constexpr Id kHeadHeight = Id(16);
inline constexpr Id kInkPower = Id(17);
inline constexpr Id kMediaThickness = CMitData::MEDIA_THICKNESS;
inline constexpr Id kCalibrationTargetType = CMitData::CALIBRATION_TARGET_TYPE;
inline constexpr Id kColorCalibrationKind = Id(21);
inline constexpr Id kPatchSetId = Id(22);
inline constexpr Id kMediaGroupId = Id(23);
inline constexpr Id kCreationReset24 = Id(24);        // "2" on creation
inline constexpr Id kDryWaitTime = CMitData::DRY_WAIT_TIME;
inline constexpr Id kLfAdjustResult = CMitData::FEED_ADJUST_ALL;  // the one byte block
inline constexpr Id kPaperTubeSizeClass = Id(36);
inline constexpr Id kRollInputBin37 = Id(37);         // 37 to 39: "1" with a roll input bin
inline constexpr Id kRollInputBin38 = Id(38);
inline constexpr Id kRollInputBin39 = Id(39);
inline constexpr Id kMediaDisplayInfoType = CMitData::MEDIA_DISPLAY_INFO_QEDA_TYPE;  // "50"
inline constexpr Id kRollInputBin41 = Id(41);         // "65280" with a roll input bin
inline constexpr Id kCreationReset42 = Id(42);        // "0" on creation
inline constexpr Id kPaperTubeOuterSize = CMitData::PAPER_TUBE_OUTTER_SIZE;
inline constexpr Id kSecondCalibrationTarget = Id(62);
inline constexpr Id kDropRankSupport = Id(490);
inline constexpr Id kMediaLength = CMitData::MEDIA_LENGTH;
}  // namespace custommit

// The values every new custom media gets.
inline constexpr const char* kCustomMediaDisplayInfoType = "50";
inline constexpr const char* kRollInputBinMarks = "65280";

// ---- folders and files ----------------------------------------------------------

// Below a presenter's work folder: the media archives, and the files
// exchanged with the printer and the job generator.
inline constexpr const char* kMediaArchiveFolderName = "mediaFile";
inline constexpr const char* kExchangeFolderName = "custom";
inline constexpr const char* kMiniPopNamePrefix = "miniPOP_";
inline constexpr const char* kLfAdjustFileName = "lfAdjust.bin";
inline constexpr const char* kAutoDistinctionFileName = "auto_distinction.bin";
inline constexpr const char* kCalibrationTargetFileName = "target.cal";
inline constexpr const char* kInkSpecificationFileName = "inkspc.cal";
inline constexpr const char* kImportedIccFileName = "import.icc";
inline constexpr const char* kTestPrintConfigFileName = "TestPrint.cfg";
inline constexpr const char* kTestPrintJobFileName = "TestPrint.prn";
inline constexpr const char* kTestPrintImageFileName = "TestPrintImage.tif";

// "miniPOP_" + id + ".tar": the archive's name, and the name of the folder
// it is unpacked into while it is rebuilt.
std::string MediaArchiveFileName(const std::string& mediaId);
// work folder / "mediaFile" / "miniPOP_<id>.tar".
std::string MediaArchivePath(const std::string& workFolder, const std::string& mediaId);
// work folder / "miniPOP_<id>.tar" (a folder).
std::string MediaUnpackFolder(const std::string& workFolder, const std::string& mediaId);
// The media's folder (the one its archive packs) / "miniPOP_<MIT 0>": where
// its member files lie. Empty when the media has no MIT parameter 0.
std::string MiniPopFolderOf(const CMiniPOP& media);
// work folder / "custom".
std::string ExchangeFolder(const std::string& workFolder);
// A device name as it may stand in a file name: the printer reports it, so
// path separators, control characters and a name of dots become "_".
std::string SafeNameComponent(const std::string& name);

// The size of the file in bytes; -1 (logged) for a null path or a file
// whose status cannot be read.
int64_t GetFileSizeByStat(const char* path);

// ---- creation ---------------------------------------------------------------------

// Makes a new custom media from the base media: a copy of its archive under
// a new id, marked as custom and cleared of what must not be inherited
// (calibration date, line-feed adjustment, ICC profiles) when the base is a
// maker's media; a custom base keeps every value. A custom base is first
// received anew from the printer through `printerPresenter`; everything
// else goes to `presenter`. On success the presenter's media-id list holds
// just the new key. 0, 54, or the failure of the receipt.
int CreateCustomMiniPOP(CMediaPresenter& presenter, CPrinterMediaPresenter& printerPresenter,
                        const std::string& baseMediaId, int languageId, bool rollInputBin);

// ---- names ------------------------------------------------------------------------

// Name kinds of MakeCopyMediaName and the trims.
inline constexpr int kMediaNamePanel = 0;
inline constexpr int kMediaNameDriver = 1;
inline constexpr int kMediaNamePanelEnglish = 2;

// Gives the language its panel and driver name and every other language
// the English panel name for both, writes the media's MIT, HMI and names
// files and packs its archive again.
bool SetCustomMediaName(CMediaPresenter& presenter, const std::string& mediaId, const std::string& panelName,
                        const std::string& driverName, const std::string& englishPanelName, int languageId);
// The first "(Copy)" / "(CopyN)" name (N from 2 to 98) of the kind that the
// media set's name check accepts, shortened where the check finds it too
// long or prohibited; the maker prefix "Oxlen " is dropped first. Names are
// 8-bit texts of the UI language.
bool MakeCopyMediaName(const CMediaPresenter& presenter, const std::string& mediaId, int kind, std::string& name,
                       int languageId);
// The copy-name search of MakeCopyMediaName over any name check (0
// accepted, 28 taken, 29 prohibited, 30 too long).
using MediaNameCheck = std::function<uint32_t(const std::string& candidate)>;
bool MakeCopyName(const MediaNameCheck& check, std::string& name);
// The three copy names of a new custom media, from the base media's names.
bool CreateCustomMediaName(const CMediaPresenter& presenter, const std::string& baseMediaId,
                           std::string& panelName, std::string& driverName, std::string& englishPanelName,
                           int languageId);
// The name shortened from its end, a character at a time, until it fits
// the kind's limit; false when it cannot be made to fit (or is empty).
bool TrimMediaNameToLength(const std::string& name, int kind, std::string* out);
bool TrimPanelNameToLength(const std::string& name, std::string* out);
bool TrimDriverNameToLength(const std::string& name, std::string* out);
// The longest prefix of whole characters (of the UI language's 8-bit
// encoding) within `maxBytes`; false when the name already fits or does
// not convert.
bool TruncateToByteLength(const std::string& name, size_t maxBytes, std::string& out);

// ---- ICC profiles -------------------------------------------------------------------

// Results of CheckIccProfileFile (and of ImportIccProfile's result code).
inline constexpr int kIccNameCharacter = 0;  // a character outside the allowed set
inline constexpr int kIccNameTooLong = 1;    // more than 54 characters
inline constexpr int kIccTooLarge = 2;       // does not fit the archive; the excess is given
inline constexpr int kIccUnusable = 3;       // unreadable, too short, not an RGB output profile
inline constexpr int kIccImportable = 4;
// How large a media archive may grow, before what the check frees and uses.
inline constexpr int64_t kMediaArchiveBudget = 5237368;
inline constexpr size_t kIccProfileNameMaxLength = 54;

// Whether the profile file can join a media archive that uses `usedBytes`
// (with `freedBytes` given back): name, size (with its padding to whole
// 512-byte blocks) and class. `excess` receives how far it overshoots.
int CheckIccProfileFile(int64_t usedBytes, int64_t freedBytes, const std::string& profilePath,
                        const std::string& profileName, int64_t* excess);

// Installs the profile file into the custom media for the purpose (all
// purposes of a media with one purpose): checks it against the archive
// budget, names it in the media's HMI files, copies it into the media's
// MiniPOP folder and removes the profiles it replaces. The last three
// values are what the editor saw when it opened: the total size and number
// of the media's profile files and its calibration target type. The new
// profile is in place before anything is removed; a failed import leaves
// the media's files and record as they were. `resultCode` is the check's
// result (4 when it passed), `excess` its overshoot.
bool ImportIccProfile(CMediaPresenter& presenter, const std::string& mediaId, const std::string& profilePath,
                      const std::string& profileFileName, int languageId, int& resultCode, int64_t& excess,
                      int purpose, bool fluorescence, const int64_t& presentProfilesSize, int presentProfilesCount,
                      int calibrationTargetTypeAtStart);
// Names the default profile in every HMI file of the media for the purpose
// (-1: all); `monochromeNames` receives the names that stay in use.
bool SetDefaultIccProfileName(CMediaPresenter& presenter, const std::string& mediaId,
                              std::vector<std::string>& monochromeNames, int purpose, bool onlyPurpose);
// Deletes the profile file that the purpose named and no other purpose
// names, and drops it from `media`.
bool RemoveReplacedIccProfile(int purpose, bool fluorescence, CMiniPOP& media,
                              const std::vector<std::string>& profilePaths, const CMediaPresenter& presenter,
                              const std::string& mediaId);
// Drops from the media every ICC profile whose file name is none of
// `keptNames` (case ignored) and appends the dropped paths to `dropped`;
// false when an entry cannot be dropped. The files stay on disk.
bool DropIccProfilesExcept(CMiniPOP& media, const std::vector<std::string>& keptNames,
                           std::vector<std::string>& dropped);
// The last element of the path; empty for null.
std::string GetFileNameFromPath(const char* path);
