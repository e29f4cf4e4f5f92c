#pragma once

// The save of the custom media editor: what the pages hold that is not yet
// in the edited copy, the completion check, what a changed ink level means
// for the media's profiles and calibration, the roll values and the media's
// files. Every number the save writes is checked before the first write, so
// a refused save leaves the edited copy as it was.
//
// The sequence runs over two small interfaces: the store of the edited
// media (the editor's working presenter and the engine calls on it) and the
// editor's pages. Messages go through the program's message boxes.

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "common/model/mit_data.h"

class CTVLDoc;
class CPrinterMediaPresenter;

// Print purposes of the save's maps.
inline constexpr int kSavePurposePhoto = 0;
inline constexpr int kSavePurposeCad = 2;
inline constexpr int kSavePurposeFluorescence = 3;

// Messages of the save.
inline constexpr uint32_t kSaveMsgUnexpected = 1329;
inline constexpr uint32_t kSaveMsgNoLfAdjust = 1463;
inline constexpr uint32_t kSaveMsgSameNameIcc = 1915;
inline constexpr uint32_t kSaveMsgInkLevelChanged = 1617;
inline constexpr uint32_t kSaveMsgInvalidMediaInfo = 1651;
inline constexpr uint32_t kSaveMsgMediaMismatch = 1869;
// The base media's package holds no ink set for a chosen ink level.
inline constexpr uint32_t kSaveMsgNoInkLevelData = 39171;

// The ink-use group of an amount: "med_gr_id" for 0, "duty1" to "duty5";
// empty for any other text.
std::string InkUseGroupName(const std::string& amount);

// What the ink page gives the save.
struct InkPageValues {
    bool hadPaperTube = false;      // the media had a tube size when the page opened
    std::string tubeEditText;       // the tube size typed, empty when none
    std::string tubeListSize;       // "82.2" or "58.8"
    std::string lengthText;         // whole metres
    std::string thicknessText;      // in the media's base unit
};

// The editor's pages as the save reads them. Each array is photo, CAD,
// fluorescence.
class ICustomSavePages {
public:
    virtual ~ICustomSavePages() = default;
    // The ink page takes its edits in range (and writes a tube size itself).
    virtual void CommitInkFields() = 0;
    virtual InkPageValues InkValues() const = 0;
    virtual std::array<std::string, 3> CalibrationCopies() const = 0;
    virtual std::array<std::string, 3> IccCopies() const = 0;
    // The ICC page's profile names by purpose (0, 2, 3).
    virtual std::map<int, std::string> IccProfileNames() const = 0;
    // Drops the ICC page's pending imports of the purposes marked false.
    virtual void DropIccImports(const std::map<int, bool>& iccStates) = 0;
    // The print-settings page's row flags: 1 when the row was filled.
    virtual std::array<int, 3> RowFlags() const = 0;
};

// The edited media and the engine calls on it.
class ICustomSaveStore {
public:
    virtual ~ICustomSaveStore() = default;
    virtual uint32_t PullMitParam(CMitData::MitParamId id, std::string& value) const = 0;
    virtual uint32_t PutMitParam(CMitData::MitParamId id, const std::string& value) = 0;
    // 0 complete, 1 no line-feed adjustment, 2 a profile shared, 3+ error.
    virtual int32_t CheckCompletion(bool* fluorescence) = 0;
    // The base package's reference POP copied to the edited presenter when
    // it has one; false with the log text when the package cannot be found.
    virtual bool TakeReferencePop(std::string* failure) = 0;
    // The reference POP taken holds the ink set of the ink-use group (a
    // duty step) with the kind suffix ("", "_cad", "_fluorescence") for
    // the media's media group: without it the level cannot be saved.
    virtual bool HasInkSet(const std::string& group, const std::string& suffix) const = 0;
    virtual int SetBaseMediaLut() = 0;
    virtual int32_t ResetInkUseAmount(const std::string& photoGroup, const std::string& cadGroup,
                                      const std::string& fluorescenceGroup, int32_t languageId, int32_t mode,
                                      const std::map<int32_t, bool>& iccStates, bool fluorescence) = 0;
    // Writes the media's files; false with the log text.
    virtual bool WriteMiniPop(int32_t languageId, std::string* failure) = 0;
};

// The store of the document's edited custom media: the printer presenter
// under the add-media key, the first of its media ids, the base package
// under the convert key.
class CDocumentSaveStore : public ICustomSaveStore {
public:
    explicit CDocumentSaveStore(CTVLDoc& document) : document_(document) {}
    // Finds the presenter and the media; false with the log text.
    bool Open(std::string* failure);

    uint32_t PullMitParam(CMitData::MitParamId id, std::string& value) const override;
    uint32_t PutMitParam(CMitData::MitParamId id, const std::string& value) override;
    int32_t CheckCompletion(bool* fluorescence) override;
    bool TakeReferencePop(std::string* failure) override;
    bool HasInkSet(const std::string& group, const std::string& suffix) const override;
    int SetBaseMediaLut() override;
    int32_t ResetInkUseAmount(const std::string& photoGroup, const std::string& cadGroup,
                              const std::string& fluorescenceGroup, int32_t languageId, int32_t mode,
                              const std::map<int32_t, bool>& iccStates, bool fluorescence) override;
    bool WriteMiniPop(int32_t languageId, std::string* failure) override;

    CPrinterMediaPresenter* Presenter() const { return presenter_; }
    const std::string& MediaId() const { return mediaId_; }

private:
    CTVLDoc& document_;
    CPrinterMediaPresenter* presenter_ = nullptr;
    std::string mediaId_;
};

// The save sequence. One object per editor: the ink-use-changed flag, once
// set, makes every later save of the same editor look at the ink levels.
class CCustomMediaSave {
public:
    struct Context {
        int operatingMode = 0;
        int32_t languageId = 1;
        bool hasSettingLog = false;  // the colour-matching wizard holds a record
    };
    // True when the media was saved (the editor ends with OK); false after
    // a message, with the editor left open.
    bool Run(ICustomSaveStore& store, ICustomSavePages& pages, const Context& context);
    bool InkUseChanged() const { return inkUseChanged_; }

private:
    bool inkUseChanged_ = false;
};

// The decimal integer a text starts with (white space and a sign allowed),
// as the save reads a length or thickness; false for no number or one out
// of the int range.
bool ParseLeadingInt(const std::string& text, int* value);
