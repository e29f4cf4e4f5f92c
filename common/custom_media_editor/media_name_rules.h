#pragma once

// The names of a media as the two naming dialogs handle them: which answer
// of the three name checks decides the message (one precedence table for a
// new custom media, one for a rename), the texts that may stand as a name,
// and the two presenters: CDecideMediaNamePresenter proposes and stores the
// names of a new custom media, CEditMediaNamePresenter renames a media of
// the current printer.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CTVLDoc;
class CMediaPresenter;
class CPrinterMediaPresenter;

// The three names of a media, in the order the rules and the dialogs use.
enum class MediaNameField { kPanel = 0, kDriver = 1, kEnglishPanel = 2 };

// Answers of the name checks.
inline constexpr uint32_t kNameAccepted = 0;
inline constexpr uint32_t kNameTaken = 28;
inline constexpr uint32_t kNameProhibited = 29;
inline constexpr uint32_t kNameTooLong = 30;

// Messages of the naming dialogs.
inline constexpr uint32_t kNameMsgUnexpected = 1329;
inline constexpr uint32_t kNameMsgTakenNew = 1335;     // a new custom media's name is taken
inline constexpr uint32_t kNameMsgTakenRename = 1451;  // a renamed media's name is taken
inline constexpr uint32_t kNameMsgTooLong = 1368;
inline constexpr uint32_t kNameMsgImpropriety = 1450;
inline constexpr uint32_t kNameMsgImproprietyGeneral = 1681;
inline constexpr uint32_t kNameMsgCannotCommunicate = 1363;  // first of four lines, 1363 to 1366

// What the checks' answers lead to.
struct NameRuleOutcome {
    enum class Kind { kAccepted, kProhibited, kTooLong, kTaken, kOther };
    Kind kind = Kind::kAccepted;
    MediaNameField focus = MediaNameField::kPanel;
    // For kTooLong: the names to shorten, in the order they are shortened.
    std::vector<MediaNameField> shorten;
    // The message box; 0 for kProhibited, whose text names the character.
    uint32_t messageId = 0;
    // One log line per record the rule writes.
    std::vector<std::string> logLines;
};

// The rule for the three names of a new custom media: a prohibited character
// before a name that is too long (every long name is shortened at once)
// before a name that is taken before any other refusal.
NameRuleOutcome DecideNameRule(uint32_t panel, uint32_t driver, uint32_t englishPanel);
// The rule for a rename: a prohibited character before a taken name before
// a name that is too long. Only the panel and the driver name; the English
// panel name is checked on its own afterwards.
NameRuleOutcome RenameNameRule(uint32_t panel, uint32_t driver);
NameRuleOutcome RenameEnglishRule(uint32_t englishPanel);

// The message id of the input-impropriety text: the general text for the
// English panel name in the Japanese interface.
uint32_t ImproprietyMessageId(MediaNameField field, int32_t languageId);
// A text as a message can show it: each control character (C0, DEL, C1) is
// named by its code ("U+0009"), set apart by spaces; the rest stays.
std::string VisibleCharacters(const std::string& text);
// The impropriety text with the character (or the whole name) in place,
// its control characters named by their codes.
std::string ImproprietyText(MediaNameField field, int32_t languageId, const std::string& what);
// The four lines of the "cannot communicate" text, joined by line breaks.
std::string CannotCommunicateText();
// Whether a name keeps a character once the white space around it is gone.
bool HasNameCharacter(const std::string& name);

// ---- the views ---------------------------------------------------------------

// What both naming dialogs show; the Qt dialogs implement it.
class IMediaNameView {
public:
    virtual ~IMediaNameView() = default;
    // Puts the three names into the edits.
    virtual void ShowNames(const std::string& panel, const std::string& driver, const std::string& englishPanel) = 0;
    virtual void EnableEnglishPanel(bool enabled) = 0;
    // Hides the English panel name and its label (a media that is no custom media).
    virtual void HideEnglishPanel() = 0;
    virtual void EnableAccept(bool enabled) = 0;
    virtual void FocusName(MediaNameField field) = 0;
    virtual void EndDialog(int result) = 0;
};

// Result of the back button of the new custom media's names.
inline constexpr int kDecideNameBack = 20;

// The shortening of the engine, replaceable in tests.
using NameTrim = std::function<bool(const std::string& name, std::string* out)>;

// The names of a new custom media (its presenter is the package presenter
// under the document's add-media key, its id the first of that presenter's
// created ids). The object lives for the whole creation: going back and
// forth keeps the user's edits for the same custom media.
class CDecideMediaNamePresenter {
public:
    explicit CDecideMediaNamePresenter(CTVLDoc& document);

    // Proposes the names (or keeps those of the same custom media); false
    // after a message, with the edits left empty.
    bool OnInitDialog(IMediaNameView& view);
    void OnNameChanged(IMediaNameView& view, const std::string& panel, const std::string& driver,
                       const std::string& englishPanel);
    // Checks and stores the names; ends the dialog with IDOK when they are stored.
    void OnDecide(IMediaNameView& view, const std::string& panel, const std::string& driver,
                  const std::string& englishPanel);
    void OnBack(IMediaNameView& view);

    const std::string& Panel() const { return panel_; }
    const std::string& Driver() const { return driver_; }
    const std::string& EnglishPanel() const { return englishPanel_; }

private:
    bool FindPresenters(CPrinterMediaPresenter** printer, CMediaPresenter** custom, std::string* mediaId);
    void Shorten(IMediaNameView& view, const NameRuleOutcome& outcome, int32_t languageId);

    CTVLDoc& document_;
    std::string mediaId_;
    std::string panel_;
    std::string driver_;
    std::string englishPanel_;
    int32_t languageId_ = 1;
};

// The printer calls and the store of a rename; the defaults call the
// presenter. Tests replace them to count printer access or make a step fail.
struct RenameSteps {
    std::function<uint32_t(CPrinterMediaPresenter&, bool* available)> checkReceive;
    std::function<uint32_t(CPrinterMediaPresenter&, const std::string& key, int32_t languageId)> receive;
    std::function<uint32_t(CMediaPresenter&, const std::string& key, const std::string& panel,
                           const std::string& driver, int32_t languageId)>
        setName;
    static RenameSteps Presenter();
};

// The rename of the media selected in the main window's media list. The new
// names reach the printer's presenter only together: they are set on a copy,
// which replaces the presenter when every step succeeded.
class CEditMediaNamePresenter {
public:
    explicit CEditMediaNamePresenter(CTVLDoc& document, RenameSteps steps = RenameSteps::Presenter());

    bool OnInitDialog(IMediaNameView& view);
    void OnNameChanged(IMediaNameView& view, const std::string& panel, const std::string& driver,
                       const std::string& englishPanel);
    void OnOk(IMediaNameView& view, const std::string& panel, const std::string& driver,
              const std::string& englishPanel);
    // Whether a name differs from the one first shown.
    bool IsNameChanged() const;
    bool IsCustom() const { return custom_; }

private:
    bool FindMedia(CPrinterMediaPresenter** printer, std::string* mediaId);

    CTVLDoc& document_;
    RenameSteps steps_;
    std::string panel_, driver_, englishPanel_;
    std::string shownPanel_, shownDriver_, shownEnglishPanel_;
    bool custom_ = false;
};

// The media selected in the main window's media list: the current printer's
// presenter and the id at the first selected row of the shown category.
// False with the failure's log text in `failure`.
bool FindSelectedPrinterMedia(CTVLDoc& document, CPrinterMediaPresenter** presenter, std::string* mediaId,
                              std::string* failure);
