#pragma once

// The program's single document: the state that outlives a dialog. It owns
// the media presenters of the printers and packages in use (registered under
// string keys; the first registration of a key wins), remembers which key
// plays which role (master printer, add target, conversion source of the
// current key), keeps a copy of the current printer's data, owns a private
// temporary folder, and holds the word tables that turn parameter values
// into text ids.
//
// Views (the panes of the main window) register with AddView and hear of
// every change through UpdateAllViews with a hint code; the document knows
// nothing of the window toolkit.
//
// The document is used from the main thread and from the one worker thread
// a progress dialog runs at a time; it has no lock of its own, as the callers
// take turns.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/custom_media/custom_media_document.h"
#include "common/custom_media/test_print_media.h"
#include "common/document/word_tables.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/server_media_presenter.h"
#include "common/printer_access/printer_discover_presenter.h"
#include "common/printer_data/printer_data_host.h"
#include "common/printer_data/printer_data_presenter.h"

// The printer model number until a printer is chosen.
inline constexpr int kUnknownPrinterModel = 185;

// What changed, as the views are told.
enum UpdateViewHintCode : int {
    kHintCustomMediaEdited = 0,
    kHintMediaSelection = 1,    // the media list's selection; the category view ignores it
    kHintCategorySelection = 2,
    kHintMediaAdded = 3,
    kHintMediaDeleted = 4,      // also: pending edits written to the printer
    kHintMediaRestored = 5,
    kHintMediaOrder = 6,
    kHintMediaNameOrVisibility = 7,
    kHintPrinterRead = 8,       // printer chosen, its media read or registered
    kHintSelectionRefresh = 9,  // no sender; the category view treats it like 1
};

struct CUpdateViewHint {
    int code = kHintCustomMediaEdited;
};

// A pane of the main window.
class IDocumentView {
public:
    virtual ~IDocumentView() = default;
    // `sender`: the view that caused the change, or null. `hint`: null when
    // the update carries none.
    virtual void OnUpdate(IDocumentView* sender, const CUpdateViewHint* hint) = 0;
};

// The frame that knows which pane is active.
class IViewActivation {
public:
    virtual ~IViewActivation() = default;
    virtual IDocumentView* ActiveView() const = 0;
    virtual void ActivateView(IDocumentView* view) = 0;
};

class CTVLDoc : public ICapabilityDocument, public ICustomMediaDocument, public ITestPrintDocument {
public:
    // Fills the word tables and creates the temporary folder.
    CTVLDoc();
    // Deletes the temporary folder with everything in it.
    ~CTVLDoc() override;
    CTVLDoc(const CTVLDoc&) = delete;
    CTVLDoc& operator=(const CTVLDoc&) = delete;

    // ---- presenter registry (keys compared byte for byte) ----
    // Stores a copy under the key unless the key is taken.
    void AddPrinterMediaPresenter(const std::string& key, const CPrinterMediaPresenter& presenter);
    // The same without a copy: the entry itself is taken over. An empty
    // entry adds nothing.
    using PrinterPresenterEntry = std::map<std::string, CPrinterMediaPresenter>::node_type;
    void AddPrinterMediaPresenter(PrinterPresenterEntry entry);
    void AddServerMediaPresenter(const std::string& key, const CServerMediaPresenter& presenter);
    // The stored presenter, valid until the document goes; false for an
    // unknown key (`out` untouched).
    bool GetPrinterMediaPresenter(const std::string& key, CPrinterMediaPresenter** out);
    bool GetServerMediaPresenter(const std::string& key, CServerMediaPresenter** out);
    // Destroys the presenter under the key; false for an unknown key.
    bool RemovePrinterMediaPresenter(const std::string& key);

    // ---- keys ----
    // Each false when the key is empty (`out` untouched).
    bool GetPresenterKey(std::string* out) const;
    bool GetAddPresenterKey(std::string* out) const;
    bool GetConvertPresenterKey(std::string* out) const;
    void SetMasterPresenterKey(const std::string& key) { masterKey_ = key; }
    void SetAddPresenterKey(const std::string& key) { addKey_ = key; }
    void SetConvertPresenterKey(const std::string& key) { convertKey_ = key; }
    // The copy of the edited custom media that a colour-matching test print
    // registers; empty when there is none.
    const std::string& GetTestPrintPresenterKey() const { return testPrintKey_; }
    void SetTestPrintPresenterKey(const std::string& key) { testPrintKey_ = key; }
    // Makes `key` current: the current key keeps its convert presenter key,
    // and the new one gets back the one it had (empty when it never had one).
    void SetPresenterKey(const std::string& key);
    const std::string& GetCurrentKey() const { return currentKey_; }
    std::vector<std::string>& SlavePrinterKeys() { return slaveKeys_; }

    // ---- printer data and state ----
    // Copies the data and rebuilds the two drying tables from it.
    void SetPrinterDataPresenter(const CPrinterDataPresenter& data);
    const CPrinterDataPresenter& GetPrinterDataPresenter() const { return printerData_; }
    CPrinterDiscoverPresenter& GetDiscoverPresenter() { return discoverPresenter_; }

    // The category chosen in the category view; empties the id list.
    void SetSelectionIndex(int categoryId);
    int GetSelectionIndex() const { return selectionIndex_; }
    void SetIdList(const std::vector<int>& rows) { idList_ = rows; }
    const std::vector<int>& GetIdList() const { return idList_; }
    void SetOperationState(int state) { operationState_ = state; }
    int GetOperationState() const { return operationState_; }

    // Media of the master printer edited and not yet sent.
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    std::string restoreFilePath;
    std::string workText;
    std::string colourMatchingText1;
    std::string colourMatchingText2;
    bool firstPrinterFlag = false;   // large printer for the add dialogs
    bool secondPrinterFlag = false;  // scan drying time of word type 60
    bool thirdPrinterFlag = true;    // calibration target supported
    int printerModelNumber = kUnknownPrinterModel;  // the support type of the master printer
    bool supportRollInputBin = false;  // the master printer has a roll input bin
    bool supportAsfInputBin = false;   // ... an automatic sheet feeder
    int printerStateWord = 0;          // 0 once a master printer is installed
    int printerCapabilityNumber = 0;  // marker entries of the printer's status
    int additionOrigin = 0;           // 0 added or created, 1 custom media edited, 2 backup restored
    int additionKind = 1;             // 0 custom media created, 1 added, 2 added through the add dialog
    uint16_t basePaperValue = 0;      // low byte: base is genuine paper; high byte: calibration target done
    bool convertedAdd = false;
    std::string iccChangedText1;
    std::string iccChangedText2;
    // Photo, CAD, fluorescence: the last custom media edit changed that ink
    // level; the usage report after the send reads them.
    std::array<bool, 3> inkLevelChanged{};
    // The logical input bin and the paper size chosen for the editors' last print.
    std::string selectedInputBin;
    std::string selectedPaperSize;
    // Base media may also be offered under their general (maker-neutral) name.
    bool generalNameFlag = false;
    const std::string& GetIccChangedText1() const { return iccChangedText1; }
    const std::string& GetIccChangedText2() const { return iccChangedText2; }

    // ---- words ----
    // The table of a word type, valid for the document's life; null for a
    // type without one. Types 16 and 29 give the second head-height table for
    // printer model 895 unless both printer flags are set.
    const WordTable* GetWordIdTable(int32_t wordType) const;
    // A copy of the type-20 table.
    WordTable GetWordTableCopy() const;
    const KeyedWordTable& GetKeyedWordTable() const { return keyedWords_; }
    // The display text of a head height: the capability's label when the
    // printer gave labels, else the word of the type-16 table. False when
    // the value has no entry or its word has no text.
    bool GetHeadHeightName(int32_t value, std::string& name) const override;
    // Appends the drying times of the type 27/60 table in ascending order;
    // true when `values` then holds one.
    bool GetDryTimeValues(std::vector<int32_t>& values) const override;
    // Categories in display order: mode 0 without 100 and 101, mode 1
    // without 3, other modes none. False only for a null output.
    bool GetCategoryIdList(int mode, std::vector<int>* out) const;
    bool GetCategoryIdMap(int mode, std::map<int, uint32_t>* out) const;

    // The value of parameter `id` of the base media of custom media
    // `mediaKey`: the media of `basePresenter` whose own id (parameter 0)
    // equals the custom media's base media id.
    bool PullBaseMitParam(const std::string& mediaKey, const CMediaPresenter& customPresenter,
                          const CMediaPresenter& basePresenter, CMitData::MitParamId id, std::string* out) const;

    // ---- temporary folder ----
    // A new private folder "tvlTemp…" in the temporary folder, once; true
    // when it was made now or before.
    bool CreateTvlTempDir();
    // True and the path while the folder exists.
    bool GetTvlTempDir(std::string* out) const;
    // Deletes the folder with everything below it; false at the first part
    // that cannot be deleted.
    static bool DeleteDirectoryTree(const std::string& path);
    // A new folder below `tempFolder` for a presenter's media, and its key:
    // "<name>_<seconds>", or of a later second while a folder of that name
    // is there. The printer's presenter and a package's are named the same
    // way; made within one second they would share a folder, and reading
    // into one empties the other's. False when the key is no single plain
    // folder name (device names come from the network) or no folder can be
    // made.
    static bool MakeNewPresenterFolder(const std::string& tempFolder, const std::string& name, long long seconds,
                                       std::string* key, std::string* folder);

    // ---- views ----
    void AddView(IDocumentView* view);
    void RemoveView(IDocumentView* view);
    const std::vector<IDocumentView*>& Views() const { return views_; }
    // Tells every view but `sender`.
    void UpdateAllViews(IDocumentView* sender, int hintCode);
    void SetViewActivation(IViewActivation* frame) { frame_ = frame; }
    // Activates the view after the active one, in view order (the first
    // after the last, or when none of ours is active).
    void ActivateNextView();

    // ---- the engines' document seams ----
    void SetCalibrationTargetSupport(bool supported) override { thirdPrinterFlag = supported; }
    void SetMarkerCount(int count) override { printerCapabilityNumber = count; }
    void SetHeadHeightLabels(const std::map<int32_t, std::string>& labels) override { headHeightLabels_ = labels; }
    const std::map<int32_t, std::string>& GetHeadHeightLabels() const { return headHeightLabels_; }
    std::string GetAddPresenterKey() const override { return addKey_; }
    CMediaPresenter* GetPrinterMediaPresenter(const std::string& key) override;
    void SetBaseMediaIsOriginal(bool original) override;
    std::string GetMasterPresenterKey() const override { return masterKey_; }
    std::string GetConvertPresenterKey() const override { return convertKey_; }
    std::string GetCustomMediaPresenterKey() const override { return addKey_; }
    std::vector<CPrinterDiscoverData> GetPrinterList() const override { return discoverPresenter_.GetDiscoverList(); }
    CMediaPresenter* GetServerMediaPresenter(const std::string& key) override;
    int32_t GetCurrentCategory() const override { return selectionIndex_; }
    std::vector<int32_t> GetSelectionList() const override { return {idList_.begin(), idList_.end()}; }
    int32_t GetSupportType() const override { return printerModelNumber; }
    bool GetWordIdTable(int32_t wordType, std::map<int32_t, uint32_t>& table) const override;

private:
    std::string tempFolder_;
    std::string masterKey_;
    std::vector<std::string> slaveKeys_;
    std::string addKey_;
    std::string convertKey_;
    std::string testPrintKey_;
    std::string currentKey_;
    std::map<std::string, std::string> convertKeys_;
    std::map<std::string, CPrinterMediaPresenter> printerPresenters_;
    std::map<std::string, CServerMediaPresenter> serverPresenters_;
    CPrinterDiscoverPresenter discoverPresenter_;
    CPrinterDataPresenter printerData_;
    int selectionIndex_ = 0;
    std::vector<int> idList_;
    int operationState_ = 1;
    bool modified_ = false;

    WordTables words_;
    KeyedWordTable keyedWords_;
    std::map<int32_t, std::string> headHeightLabels_;

    std::vector<IDocumentView*> views_;
    IViewActivation* frame_ = nullptr;
};
