/*
 * Decides whether the panel, driver and English panel names of a medium may be stored, for a
 * dialog that names a new custom medium and one that renames the selected medium. The rule
 * functions turn the checkers' result codes into one outcome: its kind, the field to focus, the
 * message and the log lines. The two presenters convert the edited names to 8-bit forms, have the
 * printer's presenter check them, pass the codes to the rules and act on the outcome through the
 * view. A refusal leaves the dialog open with the names kept in the presenter. OnInitDialog has to
 * run first, because it sets the state that later decides how the English name is treated.
 */
#include "common/custom_media_editor/media_name_rules.h"

#include <array>
#include <cstdio>

#include "common/custom_media/custom_media.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/message_box.h"
#include "common/foundation/string_conversion.h"
#include "common/foundation/ui_language.h"
#include "common/foundation/ui_texts.h"
#include "common/model/media_name.h"

namespace {

// The codes are cast to int because the formats use %d. The result is cut at 159 characters, so a
// format has to stay well below that.
std::string Format3(const char* format, uint32_t a, uint32_t b, uint32_t c)
{
    char text[160];
    std::snprintf(text, sizeof text, format, static_cast<int>(a), static_cast<int>(b), static_cast<int>(c));
    return text;
}

std::string Format1(const char* format, uint32_t a)
{
    char text[160];
    std::snprintf(text, sizeof text, format, static_cast<int>(a));
    return text;
}

using Kind = NameRuleOutcome::Kind;

// The list of names to shorten stays empty here; the callers that report a name as too long add
// the fields themselves.
NameRuleOutcome Outcome(Kind kind, MediaNameField focus, uint32_t messageId, std::string log)
{
    NameRuleOutcome outcome;
    outcome.kind = kind;
    outcome.focus = focus;
    outcome.messageId = messageId;
    outcome.logLines.push_back(std::move(log));
    return outcome;
}

void LogLines(const NameRuleOutcome& outcome)
{
    for (const std::string& line : outcome.logLines) TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", line.c_str());
}

void ShowUnexpected()
{
    ShowErrorMessage(nullptr, kNameMsgUnexpected);
}

// Returns a reference to the caller's own string, so assigning to the result changes the
// presenter's field.
std::string& FieldOf(MediaNameField field, std::string& panel, std::string& driver, std::string& english)
{
    return field == MediaNameField::kPanel ? panel : field == MediaNameField::kDriver ? driver : english;
}

// The 8-bit forms of the three names; the names that do not convert are
// marked in `converted`.
std::array<bool, 3> ConvertNames(const std::string& panel, const std::string& driver, const std::string& english,
                                 int32_t languageId, std::array<std::string, 3>& out)
{
    // The results stand in the order panel, driver, English panel, which is also the order of
    // MediaNameField: callers index both arrays with the field's value. The English name is
    // converted without a language id.
    return {WStringToStringByLanguage(panel, out[0], languageId),
            WStringToStringByLanguage(driver, out[1], languageId), WStringToString(english, out[2])};
}

// The shortened name back in the edit's form, or the name as typed.
std::string ShortenedName(MediaNameField field, const std::string& typed, const std::string& eightBit,
                          int32_t languageId)
{
    std::string shortened;
    // Both panel names share the panel limit; only the driver name is trimmed by the driver rule.
    const bool trimmed = field == MediaNameField::kDriver ? TrimDriverNameToLength(eightBit, &shortened)
                                                          : TrimPanelNameToLength(eightBit, &shortened);
    if (!trimmed) return typed;
    std::string back;
    // The way back has to mirror ConvertNames: the English name without the language id, the other
    // two with it. If the trimmed bytes do not convert, the typed name stays as it was.
    const bool converted = field == MediaNameField::kEnglishPanel
                               ? StringToWString(shortened, back)
                               : StringToWStringByLanguage(shortened, back, languageId);
    return converted ? back : typed;
}

}  // namespace

// Ranks the three codes by severity first and by field second: prohibited, too long, taken, then
// any other failure. Example: panel too long, driver taken and English too long gives kTooLong
// with panel and English to shorten; the taken driver name is only reported when the user accepts
// again.
NameRuleOutcome DecideNameRule(uint32_t panel, uint32_t driver, uint32_t englishPanel)
{
    // The order has to match MediaNameField, because the loop index is cast to the field.
    const std::array<uint32_t, 3> codes{panel, driver, englishPanel};
    const auto line = [&](const char* format) { return Format3(format, panel, driver, englishPanel); };
    for (int f = 0; f < 3; ++f) {
        if (codes[f] == kNameProhibited) {
            // Message 0 because a prohibited name is reported with a text built around the
            // offending character, not with a fixed message.
            return Outcome(Kind::kProhibited, MediaNameField(f), 0,
                           line("fail ProhibitMediaName Panel[%d], Driver[%d], PanelEn[%d]"));
        }
    }
    NameRuleOutcome tooLong;
    // Unlike the other kinds, this pass does not stop at the first hit, so that one refusal
    // shortens all names that are too long.
    for (int f = 0; f < 3; ++f) {
        if (codes[f] != kNameTooLong) continue;
        tooLong.kind = Kind::kTooLong;
        tooLong.shorten.push_back(MediaNameField(f));
        // Overwritten on each hit, so the focus ends on the last name that is too long.
        tooLong.focus = MediaNameField(f);
        tooLong.logLines.push_back(line("fail OverLengthMediaName Panel[%d], Driver[%d], PanelEn[%d]"));
    }
    if (tooLong.kind == Kind::kTooLong) {
        tooLong.messageId = kNameMsgTooLong;
        return tooLong;
    }
    for (int f = 0; f < 3; ++f) {
        if (codes[f] == kNameTaken) {
            return Outcome(Kind::kTaken, MediaNameField(f), kNameMsgTakenNew,
                           line("fail RegisteredMediaName Panel[%d], Driver[%d], PanelEn[%d]"));
        }
    }
    for (int f = 0; f < 3; ++f) {
        if (codes[f] != kNameAccepted) {
            return Outcome(Kind::kOther, MediaNameField(f), kNameMsgUnexpected,
                           line("fail ErrorMediaName Panel[%d], Driver[%d], PanelEn[%d]"));
        }
    }
    // A default outcome has to mean kAccepted, since the callers go on to store the names only for
    // that kind.
    return {};
}

// The rename ranks a taken name before one that is too long, the reverse of DecideNameRule.
// Example: panel too long and driver taken gives kTaken with the focus on the driver name, and
// nothing is shortened in that round.
NameRuleOutcome RenameNameRule(uint32_t panel, uint32_t driver)
{
    using F = MediaNameField;
    if (panel == kNameProhibited) {
        return Outcome(Kind::kProhibited, F::kPanel, 0, Format1("fail ProhibitMediaName [Panel=%d]", panel));
    }
    if (driver == kNameProhibited) {
        return Outcome(Kind::kProhibited, F::kDriver, 0, Format1("fail ProhibitMediaName [Driver=%d]", driver));
    }
    if (panel == kNameTaken) {
        return Outcome(Kind::kTaken, F::kPanel, kNameMsgTakenRename, Format1("fail RegisteredMediaName [Panel=%d]", panel));
    }
    if (driver == kNameTaken) {
        return Outcome(Kind::kTaken, F::kDriver, kNameMsgTakenRename,
                       Format1("fail RegisteredMediaName [Driver=%d]", driver));
    }
    if (panel == kNameTooLong) {
        NameRuleOutcome outcome =
            Outcome(Kind::kTooLong, F::kPanel, kNameMsgTooLong, Format1("fail OverLengthMediaName [Panel=%d]", panel));
        outcome.shorten.push_back(F::kPanel);
        // With both names too long, both are shortened and logged, and the focus moves to the
        // driver name, the last one changed.
        if (driver == kNameTooLong) {
            outcome.logLines.push_back(Format1("fail OverLengthMediaName [Driver=%d]", driver));
            outcome.shorten.push_back(F::kDriver);
            outcome.focus = F::kDriver;
        }
        return outcome;
    }
    if (driver == kNameTooLong) {
        NameRuleOutcome outcome = Outcome(Kind::kTooLong, F::kDriver, kNameMsgTooLong,
                                          Format1("fail OverLengthMediaName [Driver=%d]", driver));
        outcome.shorten.push_back(F::kDriver);
        return outcome;
    }
    if (panel != kNameAccepted) {
        return Outcome(Kind::kOther, F::kPanel, kNameMsgUnexpected, Format1("fail ErrorMediaName [Panel=%d]", panel));
    }
    if (driver != kNameAccepted) {
        return Outcome(Kind::kOther, F::kDriver, kNameMsgUnexpected, Format1("fail ErrorMediaName [Driver=%d]", driver));
    }
    return {};
}

// Judges the English name alone; OnOk calls it for a custom medium once the panel and driver names
// have passed RenameNameRule.
NameRuleOutcome RenameEnglishRule(uint32_t englishPanel)
{
    using F = MediaNameField;
    switch (englishPanel) {
    case kNameAccepted: return {};
    case kNameTaken:
        return Outcome(Kind::kTaken, F::kEnglishPanel, kNameMsgTakenRename,
                       Format1("fail RegisteredMediaName PanelEn[%d]", englishPanel));
    case kNameProhibited:
        return Outcome(Kind::kProhibited, F::kEnglishPanel, 0, Format1("fail ProhibitMediaName PanelEn[%d]", englishPanel));
    case kNameTooLong: {
        NameRuleOutcome outcome = Outcome(Kind::kTooLong, F::kEnglishPanel, kNameMsgTooLong,
                                          Format1("fail OverLengthMediaName PanelEn[%d]", englishPanel));
        outcome.shorten.push_back(F::kEnglishPanel);
        return outcome;
    }
    default:
        return Outcome(Kind::kOther, F::kEnglishPanel, kNameMsgUnexpected,
                       Format1("fail ErrorMediaName PanelEn[%d]", englishPanel));
    }
}

// Only the English field under the Japanese UI gets the general wording; the other combinations
// share one message.
uint32_t ImproprietyMessageId(MediaNameField field, int32_t languageId)
{
    return field == MediaNameField::kEnglishPanel && languageId == LANGUAGE_JP ? kNameMsgImproprietyGeneral
                                                                                : kNameMsgImpropriety;
}

std::string VisibleCharacters(const std::string& text)
{
    // A control character prints as nothing (a tab, a line break): the
    // operator would be told of a character they cannot see. It is named by
    // its code instead; every other character stands as it is.
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        unsigned code = 0;
        if (byte < 0x20 || byte == 0x7F) {
            code = byte;
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // In UTF-8 the controls U+0080 to U+009F are the byte C2 followed by a byte equal to
            // the code, so C2 85 is named U+0085. The increment consumes that second byte; without
            // it the next pass would copy it as a stray character.
            code = static_cast<unsigned char>(text[++i]);
        } else {
            shown += text[i];
            continue;
        }
        // Eight bytes are enough: the code is at most 0x9F, so the name takes six characters and
        // the terminator.
        char name[8];
        std::snprintf(name, sizeof name, "U+%04X", code);
        // Spaces set the name off from its neighbours without doubling: "A", tab, "B" becomes "A
        // U+0009 B", and a tab followed by a line feed becomes "U+0009 U+000A". None is added at
        // the start or the end.
        if (!shown.empty() && shown.back() != ' ') shown += ' ';
        shown += name;
        if (i + 1 < text.size()) shown += ' ';
    }
    return shown;
}

std::string ImproprietyText(MediaNameField field, int32_t languageId, const std::string& what)
{
    // The text is a format with one text argument; it is filled here rather
    // than handed to printf, as the name comes from the user.
    std::string text = LoadUiString(ImproprietyMessageId(field, languageId));
    const std::string shown = VisibleCharacters(what);
    const size_t at = text.find("%s");
    // A text without the placeholder still shows the name, appended after a space.
    if (at == std::string::npos) return text + " " + shown;
    // Only the first placeholder is replaced and the result is not scanned again, so a name that
    // itself contains "%s" appears as typed.
    return text.replace(at, 2, shown);
}

std::string CannotCommunicateText()
{
    return LoadUiString(1363) + "\n" + LoadUiString(1364) + "\n" + LoadUiString(1365) + "\n" + LoadUiString(1366);
}

// Only the ASCII blanks listed count as empty; a wide space, being made of other bytes, counts as
// a character.
bool HasNameCharacter(const std::string& name)
{
    return name.find_first_not_of(" \t\r\n\v\f") != std::string::npos;
}

namespace {

// An edit of the names in either naming dialog. While the names are in
// English there is one panel name: the English field follows the panel
// field. Accepting needs a character in every name.
void TakeEditedNames(IMediaNameView& view, bool englishIsPanel, const std::string& panel, const std::string& driver,
                     const std::string& englishPanel, std::string& panelOut, std::string& driverOut,
                     std::string& englishPanelOut)
{
    // The edits are taken over before any check, so the presenter holds what the user typed even
    // when accepting is then disabled.
    panelOut = panel;
    driverOut = driver;
    englishPanelOut = englishPanel;
    if (englishIsPanel) {
        std::string eightBit;
        // Only the success matters here, the converted text is dropped. A panel name with no 8-bit
        // English form cannot serve as the English name, so accepting is blocked until it is
        // edited again.
        if (!WStringToString(panelOut, eightBit)) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ParseMediaName Panel[%d]", 0);
            view.EnableAccept(false);
            return;
        }
        // The view is rewritten only when the English name really differs. Should showing the
        // names raise another change event, the names are equal by then and no further round
        // follows.
        if (englishPanelOut != panelOut) {
            englishPanelOut = panelOut;
            view.ShowNames(panelOut, driverOut, englishPanelOut);
        }
    }
    view.EnableAccept(HasNameCharacter(panelOut) && HasNameCharacter(driverOut) &&
                      HasNameCharacter(englishPanelOut));
}

}  // namespace

// Turns the document's selection into a media ID: the first selected row is an index into the ID
// list of the current category, or into the whole media order for category 0. Example: category 3
// with rows 2 and 5 gives entry 2 of the list for "3"; row 5 is ignored. On false only the failure
// text is meant for use, though the presenter may already have been set.
bool FindSelectedPrinterMedia(CTVLDoc& document, CPrinterMediaPresenter** presenter, std::string* mediaId,
                              std::string* failure)
{
    std::string key;
    if (!document.GetPresenterKey(&key)) {
        *failure = "fail GetPresenterKey";
        return false;
    }
    if (!document.GetPrinterMediaPresenter(key, presenter)) {
        *failure = "fail GetMasterPrinterPresenter";
        return false;
    }
    std::vector<std::string> ids;
    if (const int category = document.GetSelectionIndex(); category != 0) {
        if ((*presenter)->GetMediaIDByCategory(std::to_string(category), ids) != 0) {
            *failure = "fail GetMediaIDByCategory";
            return false;
        }
    } else {
        // The row only means something against a list in the same order as the one it was picked
        // from, hence the media order of the header and not a sorted list.
        ids = (*presenter)->GetMediaDataStore().GetPopHeader().GetMediaOrder();
    }
    const std::vector<int>& rows = document.GetIdList();
    // The rows and the ID list come from different sources, so an empty selection, a negative row
    // or one past the end is refused before indexing.
    if (rows.empty() || rows.front() < 0 || static_cast<size_t>(rows.front()) >= ids.size()) {
        *failure = "fail GetSelectedMediaIndex";
        return false;
    }
    *mediaId = ids[static_cast<size_t>(rows.front())];
    return true;
}

// ---- the names of a new custom media ---------------------------------------------

CDecideMediaNamePresenter::CDecideMediaNamePresenter(CTVLDoc& document) : document_(document) {}

// Two presenters are needed: the printer's, against which the names are checked, and the custom
// one, into which they are stored. The medium is the first of the converted IDs. The custom
// presenter and the ID are written only when every lookup succeeded.
bool CDecideMediaNamePresenter::FindPresenters(CPrinterMediaPresenter** printer, CMediaPresenter** custom,
                                               std::string* mediaId)
{
    const auto fail = [](const char* text) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text);
        return false;
    };
    std::string key;
    if (!document_.GetPresenterKey(&key)) return fail("fail GetPresenterKey");
    if (!document_.GetPrinterMediaPresenter(key, printer)) return fail("fail GetMasterPrinterPresenter");
    std::string addKey;
    if (!document_.GetAddPresenterKey(&addKey)) return fail("fail GetCustomMediaPresenterKey");
    CServerMediaPresenter* server = nullptr;
    if (!document_.GetServerMediaPresenter(addKey, &server)) return fail("fail GetCustomMediaPresenter");
    const std::vector<std::string> ids = server->GetConvertedMediaIdList();
    if (ids.empty()) return fail("fail GetCustomMediaPresenter");
    *custom = server;
    *mediaId = ids.front();
    return true;
}

bool CDecideMediaNamePresenter::OnInitDialog(IMediaNameView& view)
{
    CPrinterMediaPresenter* printer = nullptr;
    CMediaPresenter* custom = nullptr;
    std::string id;
    if (!FindPresenters(&printer, &custom, &id)) {
        ShowUnexpected();
        return false;
    }
    // Names are generated only for a medium other than the last one shown. Opening the dialog
    // again for the same medium therefore brings back the names as last edited.
    if (id != mediaId_) {
        const int32_t languageId = GetCurrentUiLanguageId();
        std::string panel, driver, englishPanel, englishDriver;
        const auto fail = [](const char* text) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text);
            ShowUnexpected();
            return false;
        };
        // The names are read twice, in the UI language and in English. The English driver name is
        // only there because the call returns both; it is not used further.
        if (custom->GetMediaNamebyMediaID(id, panel, driver, languageId) != 0 ||
            custom->GetMediaNamebyMediaID(id, englishPanel, englishDriver, LANGUAGE_EN) != 0) {
            return fail("fail GetMediaNamebyMediaID");
        }
        if (!CreateCustomMediaName(*printer, id, panel, driver, englishPanel, languageId)) {
            return fail("fail CreateCustomMediaName");
        }
        // All three conversions go to locals first, so a failure leaves the presenter's names and
        // language untouched.
        std::string widePanel, wideDriver, wideEnglish;
        if (!StringToWStringByLanguage(panel, widePanel, languageId)) return fail("fail ParsePanelName");
        if (!StringToWStringByLanguage(driver, wideDriver, languageId)) return fail("fail ParseDriverName");
        if (!StringToWString(englishPanel, wideEnglish)) return fail("fail ParsePanelName");
        languageId_ = languageId;
        panel_ = widePanel;
        driver_ = wideDriver;
        englishPanel_ = wideEnglish;
    }
    // In the English UI the English field is locked, since TakeEditedNames keeps it equal to the
    // panel name.
    view.EnableEnglishPanel(languageId_ != LANGUAGE_EN);
    view.ShowNames(panel_, driver_, englishPanel_);
    view.EnableAccept(HasNameCharacter(panel_) && HasNameCharacter(driver_) && HasNameCharacter(englishPanel_));
    // Recorded last: if anything above fails, the ID still differs and the next opening generates
    // the names afresh.
    mediaId_ = id;
    return true;
}

void CDecideMediaNamePresenter::OnNameChanged(IMediaNameView& view, const std::string& panel,
                                              const std::string& driver, const std::string& englishPanel)
{
    TakeEditedNames(view, languageId_ == LANGUAGE_EN, panel, driver, englishPanel, panel_, driver_, englishPanel_);
}

// Replaces only the names listed in the outcome and shows all three. Nothing is stored: the user
// sees the shortened names and has to accept again, which repeats the checks.
void CDecideMediaNamePresenter::Shorten(IMediaNameView& view, const NameRuleOutcome& outcome, int32_t languageId)
{
    std::array<std::string, 3> eightBit;
    // The result is not looked at because OnDecide has already converted the same names in the
    // same language before it gets here.
    ConvertNames(panel_, driver_, englishPanel_, languageId, eightBit);
    for (MediaNameField field : outcome.shorten) {
        std::string& name = FieldOf(field, panel_, driver_, englishPanel_);
        name = ShortenedName(field, name, eightBit[static_cast<size_t>(field)], languageId);
    }
    view.ShowNames(panel_, driver_, englishPanel_);
}

// Runs conversion, checks and storing in that order, and ends the dialog only after the store
// succeeded. Each failure shows one message and returns with the dialog still open.
void CDecideMediaNamePresenter::OnDecide(IMediaNameView& view, const std::string& panel, const std::string& driver,
                                         const std::string& englishPanel)
{
    CPrinterMediaPresenter* printer = nullptr;
    CMediaPresenter* custom = nullptr;
    std::string id;
    if (!FindPresenters(&printer, &custom, &id)) {
        ShowUnexpected();
        return;
    }
    panel_ = panel;
    driver_ = driver;
    englishPanel_ = englishPanel;
    const int32_t languageId = GetCurrentUiLanguageId();

    std::array<std::string, 3> names;
    const std::array<bool, 3> converted = ConvertNames(panel_, driver_, englishPanel_, languageId, names);
    if (!converted[0] || !converted[1] || !converted[2]) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ParseMediaName Panel[%d], Driver[%d], PanelEn[%d]", converted[0] ? 1 : 0,
                    converted[1] ? 1 : 0, converted[2] ? 1 : 0);
        // Several names may fail to convert, but only the first in field order is focused and
        // reported.
        const MediaNameField field = !converted[0]   ? MediaNameField::kPanel
                                     : !converted[1] ? MediaNameField::kDriver
                                                     : MediaNameField::kEnglishPanel;
        view.FocusName(field);
        ShowErrorText(nullptr, ImproprietyText(field, languageId, FieldOf(field, panel_, driver_, englishPanel_)),
                      MB_OK | MB_ICONERROR);
        return;
    }

    std::array<std::string, 3> offending;
    // All three checks run before the rule is asked, because it ranks across the fields: a
    // prohibited English name outranks a panel name that is too long.
    const uint32_t panelCode = printer->CheckPanelMediaName(id, names[0], languageId, &offending[0]);
    const uint32_t driverCode = printer->CheckDriverMediaName(id, names[1], languageId, &offending[1]);
    const uint32_t englishCode = printer->CheckPanelEnMediaName(id, names[2], &offending[2]);
    const NameRuleOutcome outcome = DecideNameRule(panelCode, driverCode, englishCode);
    LogLines(outcome);
    switch (outcome.kind) {
    case Kind::kAccepted: break;
    case Kind::kProhibited: {
        std::string character;
        // The checker returns the offending part in 8-bit form, while the message needs the edit's
        // form. If it does not convert, the raw bytes are shown so that the message still names
        // something.
        if (!StringToWStringByLanguage(offending[static_cast<size_t>(outcome.focus)], character, languageId)) {
            character = offending[static_cast<size_t>(outcome.focus)];
        }
        view.FocusName(outcome.focus);
        ShowErrorText(nullptr, ImproprietyText(outcome.focus, languageId, character), MB_OK | MB_ICONERROR);
        return;
    }
    case Kind::kTooLong:
        // Shortening comes before the message box, so the changed names are already in the edits
        // when the user reads why.
        Shorten(view, outcome, languageId);
        view.FocusName(outcome.focus);
        ShowErrorMessage(nullptr, outcome.messageId);
        return;
    // Taken names and unknown codes differ only in the message, which the rule has already chosen.
    default:
        view.FocusName(outcome.focus);
        ShowErrorMessage(nullptr, outcome.messageId);
        return;
    }

    if (!SetCustomMediaName(*custom, id, names[0], names[1], names[2], languageId)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail SetCustomMediaName");
        ShowUnexpected();
        return;
    }
    view.EndDialog(IDOK);
}

// Stores nothing. The names stay in the presenter, so OnInitDialog shows them again if the same
// medium returns.
void CDecideMediaNamePresenter::OnBack(IMediaNameView& view)
{
    view.EndDialog(kDecideNameBack);
}

// ---- the rename -------------------------------------------------------------------

RenameSteps RenameSteps::Presenter()
{
    // The three calls OnOk makes once the names have passed, held as replaceable functions; this
    // set forwards each one to the presenter it is given.
    RenameSteps steps;
    steps.checkReceive = [](CPrinterMediaPresenter& p, bool* available) { return p.CheckAvailableReceiveMedia(available); };
    steps.receive = [](CPrinterMediaPresenter& p, const std::string& key, int32_t languageId) {
        return p.ReceiveMiniPopFile(key, languageId);
    };
    steps.setName = [](CMediaPresenter& p, const std::string& key, const std::string& panel, const std::string& driver,
                       int32_t languageId) { return p.SetMediaNameByMediaId(key, panel, driver, languageId); };
    return steps;
}

CEditMediaNamePresenter::CEditMediaNamePresenter(CTVLDoc& document, RenameSteps steps)
    : document_(document), steps_(std::move(steps))
{
}

// Logs the reason itself, so callers only have to show the message.
bool CEditMediaNamePresenter::FindMedia(CPrinterMediaPresenter** printer, std::string* mediaId)
{
    std::string failure;
    if (FindSelectedPrinterMedia(document_, printer, mediaId, &failure)) return true;
    TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", failure.c_str());
    return false;
}

bool CEditMediaNamePresenter::OnInitDialog(IMediaNameView& view)
{
    // A null text means that FindMedia has already logged the failure.
    const auto fail = [](const char* text) {
        if (text != nullptr) TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text);
        ShowUnexpected();
        return false;
    };
    CPrinterMediaPresenter* printer = nullptr;
    std::string id;
    if (!FindMedia(&printer, &id)) return fail(nullptr);
    const int32_t languageId = GetCurrentUiLanguageId();
    std::string panel, driver, englishPanel, englishDriver;
    if (printer->GetMediaNamebyMediaID(id, panel, driver, languageId) != 0 ||
        printer->GetMediaNamebyMediaID(id, englishPanel, englishDriver, LANGUAGE_EN) != 0) {
        return fail("fail GetMediaNamebyMediaID");
    }
    std::string widePanel, wideDriver, wideEnglish;
    if (!StringToWStringByLanguage(panel, widePanel, languageId)) return fail("fail ParsePanelName");
    if (!StringToWStringByLanguage(driver, wideDriver, languageId)) return fail("fail ParseDriverName");
    if (!StringToWString(englishPanel, wideEnglish)) return fail("fail ParsePanelName");
    std::string category;
    if (printer->PullHmiParam(id, 0, category) != 0) return fail("fail GetMediaClass");

    // Assigned only after every read and conversion succeeded. The shown copies stay fixed from
    // here on, as the base IsNameChanged compares with.
    panel_ = shownPanel_ = widePanel;
    driver_ = shownDriver_ = wideDriver;
    englishPanel_ = shownEnglishPanel_ = wideEnglish;
    // Decides the whole treatment of the English name: for a medium of another category it is
    // hidden, not checked and not stored.
    custom_ = category == kCustomMediumCategory;
    if (custom_) {
        view.EnableEnglishPanel(languageId != LANGUAGE_EN);
    } else {
        view.HideEnglishPanel();
    }
    view.ShowNames(panel_, driver_, englishPanel_);
    return true;
}

void CEditMediaNamePresenter::OnNameChanged(IMediaNameView& view, const std::string& panel, const std::string& driver,
                                            const std::string& englishPanel)
{
    TakeEditedNames(view, GetCurrentUiLanguageId() == LANGUAGE_EN && custom_, panel, driver, englishPanel, panel_,
                    driver_, englishPanel_);
}

// Compares with the names as first shown, not with a record of edits, so a name that was changed
// and typed back counts as unchanged.
bool CEditMediaNamePresenter::IsNameChanged() const
{
    return panel_ != shownPanel_ || driver_ != shownDriver_ || englishPanel_ != shownEnglishPanel_;
}

void CEditMediaNamePresenter::OnOk(IMediaNameView& view, const std::string& panel, const std::string& driver,
                                   const std::string& englishPanel)
{
    panel_ = panel;
    driver_ = driver;
    englishPanel_ = englishPanel;
    // Unchanged names end the dialog at once, without any check or receive, so this path also
    // works while the printer is unavailable.
    if (!IsNameChanged()) {
        view.EndDialog(IDOK);
        return;
    }
    CPrinterMediaPresenter* printer = nullptr;
    std::string id;
    // Printer presenter and ID are taken afresh from the document's current selection instead of
    // being kept from OnInitDialog.
    if (!FindMedia(&printer, &id)) {
        ShowUnexpected();
        return;
    }
    const int32_t languageId = GetCurrentUiLanguageId();

    std::array<std::string, 3> names;
    std::array<bool, 3> converted = ConvertNames(panel_, driver_, englishPanel_, languageId, names);
    // Otherwise an English name that does not convert would refuse the rename and put the focus on
    // a hidden field.
    if (!custom_) converted[2] = true;  // not shown, not stored
    if (!converted[0] || !converted[1] || !converted[2]) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ParsePanelNameAndDriverName [Panel=%d], [Driver=%d], [PanelEnglish=%d]",
                    converted[0] ? 1 : 0, converted[1] ? 1 : 0, converted[2] ? 1 : 0);
        const MediaNameField field = !converted[0]   ? MediaNameField::kPanel
                                     : !converted[1] ? MediaNameField::kDriver
                                                     : MediaNameField::kEnglishPanel;
        view.FocusName(field);
        ShowErrorText(nullptr, ImproprietyText(field, languageId, FieldOf(field, panel_, driver_, englishPanel_)),
                      MB_OK | MB_ICONERROR);
        return;
    }

    // Reports one refused outcome. The offending text matters only for a prohibited name; the
    // shortening works on the 8-bit forms made above, and for a taken or unknown result the list
    // is empty, leaving only focus and message.
    const auto refuse = [&](const NameRuleOutcome& outcome, const std::string& offending) {
        LogLines(outcome);
        if (outcome.kind == Kind::kProhibited) {
            std::string character;
            if (!StringToWStringByLanguage(offending, character, languageId)) character = offending;
            view.FocusName(outcome.focus);
            ShowErrorText(nullptr, ImproprietyText(outcome.focus, languageId, character), MB_OK | MB_ICONERROR);
            return;
        }
        for (MediaNameField field : outcome.shorten) {
            std::string& name = FieldOf(field, panel_, driver_, englishPanel_);
            name = ShortenedName(field, name, names[static_cast<size_t>(field)], languageId);
        }
        if (!outcome.shorten.empty()) view.ShowNames(panel_, driver_, englishPanel_);
        view.FocusName(outcome.focus);
        ShowErrorMessage(nullptr, outcome.messageId);
    };

    std::string panelOffending, driverOffending;
    const uint32_t panelCode = printer->CheckPanelMediaName(id, names[0], languageId, &panelOffending);
    const uint32_t driverCode = printer->CheckDriverMediaName(id, names[1], languageId, &driverOffending);
    if (const NameRuleOutcome outcome = RenameNameRule(panelCode, driverCode); outcome.kind != Kind::kAccepted) {
        // For a prohibited name the focus tells which checker found the character, and so which of
        // the two texts belongs in the message.
        refuse(outcome, outcome.focus == MediaNameField::kPanel ? panelOffending : driverOffending);
        return;
    }
    // Checked only after the other two names passed, so a refused panel or driver name is reported
    // before an English one.
    if (custom_) {
        std::string offending;
        const uint32_t code = printer->CheckPanelEnMediaName(id, names[2], &offending);
        if (const NameRuleOutcome outcome = RenameEnglishRule(code); outcome.kind != Kind::kAccepted) {
            refuse(outcome, offending);
            return;
        }
    }

    // A failed query and a printer that is not ready give the user the same text; only the log
    // tells them apart.
    bool available = false;
    if (steps_.checkReceive(*printer, &available) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CheckAvailableReceiveMedia");
        ShowErrorText(nullptr, CannotCommunicateText(), MB_OK | MB_ICONERROR);
        return;
    }
    if (!available) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "status of printer is not ready to receive media.");
        ShowErrorText(nullptr, CannotCommunicateText(), MB_OK | MB_ICONERROR);
        return;
    }
    // Has to come before the copy below: the copy is made from this presenter, and later replaces
    // it, so it must include whatever the receive changed.
    if (steps_.receive(*printer, id, languageId) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ReceiveMiniPopFile");
        ShowUnexpected();
        return;
    }
    // Both names change together or not at all: the presenter takes the
    // copy only once every store succeeded.
    CPrinterMediaPresenter renamed(*printer);
    // The English name is stored first, as both panel and driver name. In the English UI the next
    // call writes to the same language and puts the typed driver name in place; in the reverse
    // order the panel name would end up as the driver name.
    if (custom_ && steps_.setName(renamed, id, names[2], names[2], LANGUAGE_EN) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail SetMediaNameEnByMediaId");
        ShowUnexpected();
        return;
    }
    // A failure here discards the copy together with the English name already stored in it, so the
    // printer's presenter keeps its old names.
    if (steps_.setName(renamed, id, names[0], names[1], languageId) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail SetMediaNameByMediaId");
        ShowUnexpected();
        return;
    }
    *printer = renamed;
    view.EndDialog(IDOK);
}
