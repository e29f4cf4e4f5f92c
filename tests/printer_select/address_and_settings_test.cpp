// The small dialogs' logic: the two address forms and the remembered
// address, the search options, the print queue's presenter and the
// environment settings over a stand-in of the administrative library.

#include <gtest/gtest.h>

#include <cstring>

#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/registry_settings.h"
#include "common/printer_select/env_setting.h"
#include "common/printer_select/printer_address.h"
#include "common/printer_select/search_option.h"
#include "common/printer_select/select_printer_queue.h"
#include "platform/settings.h"
#include "tests/printer_select/printer_select_fakes.h"

using namespace selecttest;

namespace {

// Checks the logic behind the small dialogs with fake views in place of windows. The address tests
// go from the pure text functions up to the presenter, which accepts an address, remembers it and
// presets it at the next opening. The search option and print queue presenters register themselves
// with their view when built and take themselves out again when destroyed. The environment
// settings run against static functions that stand for the administrative library. Tests that
// store something create an IsolatedProgram first, so that they start from empty settings.
TEST(PrinterAddress, AddressForms)
{
    struct Case {
        const char* text;
        bool ipv4;
        bool ipv6;
    };
    // Both checks run on each text, so a row also shows that one form is not mistaken for the
    // other. In the IPv6 rows "::" may stand for a single group: "1::2:3:4:5:6:7" writes seven
    // groups and is valid, while the same seven without "::" are not.
    const Case cases[] = {
        {"192.168.0.10", true, false},
        {"300.1.1.999", true, false},  // the value of a group is not checked
        {"1.2.3", false, false},
        {"1.2.3.4.5", false, false},
        {"1.2.3.1000", false, false},
        {" 1.2.3.4", false, false},
        {"printer.local", false, false},
        {"::", false, true},
        {"::1", false, true},
        {"1::", false, true},
        {"fe80::1", false, true},
        {"2001:db8:0:0:0:0:0:1", false, true},
        {"2001:DB8::Ab:1", false, true},
        {"1:2", false, false},
        {"1::2::3", false, false},
        {"1:::2", false, false},
        {":::", false, false},
        {"1:2:3:4:5:6:7:", false, false},
        {"1:2:3:4:5:6:7", false, false},
        {"12345::1", false, false},
        {"1:2:3:4:5:6:7:8:9", false, false},
        {"1::2:3:4:5:6:7", false, true},
        {":1::2", false, false},
        {"1 ::2", false, true},  // a blank after a group is tolerated
        {" 1::2", false, false},
        {"1::2 ", false, true},
        {"g::1", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsIPv4Address(c.text), c.ipv4);
        EXPECT_EQ(IsIPv6Address(c.text), c.ipv6);
    }
}

// OK needs four numbers, not all zero: blank is no zero.
TEST(PrinterAddress, OkNeedsAWholeIpv4Address)
{
    using Fields = std::array<std::string, 4>;
    const struct {
        Fields fields;
        bool ok;
    } cases[] = {
        {{"127", "0", "0", "9"}, true},
        {{"0", "0", "0", "7"}, true},
        {{"127", "", "", ""}, false},
        {{"127", "0", "0", ""}, false},
        {{"", "", "", ""}, false},
        {{"0", "0", "0", "0"}, false},
        {{"000", "0", "00", "0"}, false},
        {{"1a", "0", "0", "1"}, false},
        {{"1000", "0", "0", "1"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields[0] + "." + c.fields[1] + "." + c.fields[2] + "." + c.fields[3]);
        // A field needs one to three digits, and the all-zero test goes by value and not by text:
        // "000", "0", "00", "0" is refused, but "0", "0", "0", "7" passes.
        EXPECT_EQ(SelectPrinterPresenter::CanAccept(SelectPrinterPresenter::Kind::IPv4, c.fields, ""), c.ok);
        // The IPv6 form ignores the fields.
        EXPECT_FALSE(SelectPrinterPresenter::CanAccept(SelectPrinterPresenter::Kind::IPv6, c.fields, "1:2"));
    }
}

// One edit of one field, as the control sees it: what the field's text
// became and where the typing goes on.
TEST(PrinterAddress, AnEditIsSpreadOverTheFourFields)
{
    using Fields = std::array<std::string, 4>;
    // A field is full after three digits or at a dot, and what is left flows into the next one. So
    // "1270" typed in field 0 leaves "127" there, puts "0" into field 1 and moves the focus to 1.
    // Text beyond the fourth field is dropped, as "2551" in field 3 shows.
    const struct {
        const char* what;
        Fields before;
        int field;
        const char* text;
        Fields after;
        int focus;
    } cases[] = {
        {"a digit", {}, 0, "1", {"1", "", "", ""}, 0},
        {"the third digit moves on", {}, 0, "127", {"127", "", "", ""}, 1},
        {"a dot moves on", {}, 0, "12.", {"12", "", "", ""}, 1},
        {"a dot keeps the next field's text to be replaced", {"12", "34", "", ""}, 0, "12.", {"12", "34", "", ""}, 1},
        {"a dot in an empty field stays", {}, 1, ".", {"", "", "", ""}, 1},
        {"a fourth digit goes on", {"127", "", "", ""}, 0, "1270", {"127", "0", "", ""}, 1},
        {"a whole address", {}, 0, "127.0.0.9", {"127", "0", "0", "9"}, 3},
        {"pasted with blanks", {}, 0, " 10.0.0.7 \n", {"10", "0", "0", "7"}, 3},
        {"into a later field", {"192", "168", "", ""}, 2, "1.20", {"192", "168", "1", "20"}, 3},
        {"digits without dots", {}, 0, "192168001010", {"192", "168", "001", "010"}, 3},
        {"beyond the last field", {"1", "2", "3", "255"}, 3, "2551", {"1", "2", "3", "255"}, 3},
        {"more than four fields", {}, 0, "1.2.3.4.5", {"1", "2", "3", "4"}, 3},
        {"above 255", {}, 0, "300", {"255", "", "", ""}, 1},
        {"letters are dropped", {}, 0, "1x2", {"12", "", "", ""}, 0},
        {"emptied", {"127", "0", "0", "1"}, 1, "", {"127", "", "0", "1"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The function gets the fields as they were before the edit and the whole new text of one
        // field. Fields that the text does not reach keep their content: emptying field 1 leaves
        // "127", "0" and "1" around it.
        const Ipv4FieldEdit edit = SpreadIpv4Text(c.before, c.field, c.text);
        EXPECT_EQ(edit.fields, c.after);
        EXPECT_EQ(edit.focus, c.focus);
    }
}

TEST(PrinterAddress, RemembersTheLastAddressOfEitherForm)
{
    IsolatedProgram program;
    // With nothing remembered the preset is the IPv4 form with an empty address, which cannot be
    // accepted as it stands.
    SelectPrinterPresenter::Preset preset = SelectPrinterPresenter::LoadPreset();
    EXPECT_EQ(preset.kind, SelectPrinterPresenter::Kind::IPv4);
    EXPECT_EQ(preset.ipv4, "");
    EXPECT_FALSE(SelectPrinterPresenter::CanAccept(preset.kind, {}, ""));

    int type = 0;
    std::string address;
    uint32_t message = 0;
    // Accept does three things at once: it checks the input, hands out the type and the text for
    // the search, and remembers the address for LoadPreset.
    ASSERT_TRUE(SelectPrinterPresenter::Accept(SelectPrinterPresenter::Kind::IPv6, {}, "fe80::7", &type, &address,
                                               &message));
    EXPECT_EQ(type, 2);
    EXPECT_EQ(address, "fe80::7");
    // The preset's form follows the remembered address, so after an IPv6 address the dialog opens
    // in its IPv6 form.
    preset = SelectPrinterPresenter::LoadPreset();
    EXPECT_EQ(preset.kind, SelectPrinterPresenter::Kind::IPv6);
    EXPECT_EQ(preset.ipv6, "fe80::7");

    ASSERT_TRUE(SelectPrinterPresenter::Accept(SelectPrinterPresenter::Kind::IPv4, {"10", "0", "00", "7"}, "", &type,
                                               &address, &message));
    EXPECT_EQ(type, 1);
    EXPECT_EQ(address, "10.0.0.7");
    EXPECT_EQ(SelectPrinterPresenter::LoadPreset().ipv4, "10.0.0.7");
    // An address not typed in full is never searched for nor remembered.
    EXPECT_FALSE(SelectPrinterPresenter::Accept(SelectPrinterPresenter::Kind::IPv4, {"127", "", "", ""}, "", &type,
                                                &address, &message));
    EXPECT_EQ(message, 1329u);
    // The refused call left the remembered address alone: the value of the last success is still
    // there.
    EXPECT_EQ(SelectPrinterPresenter::LoadPreset().ipv4, "10.0.0.7");

    // Three colons in a row are no valid IPv6 form, so the IPv6 side refuses with the same message
    // as the IPv4 side.
    EXPECT_FALSE(SelectPrinterPresenter::Accept(SelectPrinterPresenter::Kind::IPv6, {}, "fe80:::7", &type, &address,
                                                &message));
    EXPECT_EQ(message, 1329u);

    // A host name presets nothing.
    WriteProductRegString(kRegIpAddress, "printer.local");
    preset = SelectPrinterPresenter::LoadPreset();
    EXPECT_EQ(preset.kind, SelectPrinterPresenter::Kind::IPv4);
    EXPECT_EQ(preset.ipv4, "");
    EXPECT_EQ(preset.ipv6, "");
}

// Keeps the dialog's controls as plain fields, which a test sets as the user would and reads as
// the presenter left them.
class FakeSearchOptionView : public ISearchOptionView {
public:
    void SetPresenter(CSearchOptionPresenter* p) override { presenter = p; }
    void SetCommunityName(const std::string& text) override { name = text; }
    std::string GetCommunityName() override { return name; }
    void SetSearchOption(int value) override { option = value; }
    int GetSearchOption() override { return option; }
    void SetCommunityNameLimit(int value) override { limit = value; }
    void EnableCommunityName(bool enable) override { nameEnabled = enable; }
    void EnableOk(bool enable) override { ok = enable; }
    // Stands for the window's idle processing, where the states of the controls are refreshed. It
    // needs a connected presenter, as the pointer is used unchecked.
    void Idle()
    {
        presenter->UpdateCommunityNameState();
        presenter->UpdateOkState();
    }

    CSearchOptionPresenter* presenter = nullptr;
    std::string name;
    // The starting values differ from what the first refresh should give (option -1, limit 0, name
    // enabled, OK disabled), so a presenter that sets nothing fails the test.
    int option = -1;
    int limit = 0;
    bool nameEnabled = true;
    bool ok = false;
};

TEST(SearchOption, StatesAndDecision)
{
    // The caller owns this string; the presenter reads it when it initialises the view and writes
    // it only on a decision.
    std::string community;
    FakeSearchOptionView view;
    {
        CSearchOptionPresenter presenter(&view, &community);
        presenter.InitSearchOption();
        view.Idle();
        EXPECT_EQ(view.option, kSearchOptionDefault);
        EXPECT_FALSE(view.nameEnabled);
        EXPECT_TRUE(view.ok);
        EXPECT_EQ(view.limit, 255);

        // The community option needs a name: with an empty one the edit field is enabled but OK is
        // not, and a single character is enough to enable it.
        view.option = kSearchOptionCommunity;
        view.Idle();
        EXPECT_TRUE(view.nameEnabled);
        EXPECT_FALSE(view.ok);
        view.name = "p";
        view.Idle();
        EXPECT_TRUE(view.ok);
        // Cancelling leaves the caller's string as it was, although the view already holds "p";
        // the decision after it is what copies the name.
        presenter.CancelSearchOption();
        EXPECT_EQ(community, "");
        presenter.DecideSearchOption();
        EXPECT_EQ(community, "p");
    }
    // The inner block has ended, so the presenter's destructor has cleared the view's pointer and
    // a late Idle could not reach a dead object.
    EXPECT_EQ(view.presenter, nullptr);

    FakeSearchOptionView second;
    CSearchOptionPresenter presenter(&second, &community);
    // The option is derived from the string: it now holds "p", so the community option is selected
    // and the name is filled in.
    presenter.InitSearchOption();
    EXPECT_EQ(second.option, kSearchOptionCommunity);
    EXPECT_EQ(second.name, "p");
    second.option = kSearchOptionDefault;
    // With the default option the name in the view no longer counts: second.name is still "p", yet
    // the decision empties the caller's string.
    presenter.DecideSearchOption();
    EXPECT_EQ(community, "");
}

TEST(SelectPrinterQueue, PresenterConnectsForOneSelection)
{
    // A view with no queues and no selection is enough, since only the connection between the two
    // objects is tested.
    struct View : ISelectPrinterQueueView {
        void SetPresenter(CSelectPrinterQueuePresenter* p) override { presenter = p; }
        std::string GetSelectedQueue() override { return {}; }
        void SetQueueList(const std::vector<std::string>&) override {}
        CSelectPrinterQueuePresenter* presenter = nullptr;
    } view;
    {
        CSelectPrinterQueuePresenter presenter(&view);
        EXPECT_EQ(view.presenter, &presenter);
    }
    EXPECT_EQ(view.presenter, nullptr);
}

// ---- environment settings ----

struct FakeAdmin {
    // The members are static because the library's table takes plain function addresses, which
    // carry no object. They outlive a test, so whoever uses them has to set them anew.
    static inline std::vector<LANGINFO> languages;
    static inline LANGID current = 1033;
    static inline std::vector<LANGID> written;
    static inline int sizeAnswer = AU_MORE_DATA;

    static LANGINFO Language(LANGID id, const char* name, const char* bcp47)
    {
        LANGINFO info{};
        info.langId = id;
        // The structure was zeroed and one byte is left out of the copy, so a name that is too
        // long is cut but still ends with a zero.
        std::strncpy(info.dispName, name, sizeof info.dispName - 1);
        std::strncpy(info.macBcp47, bcp47, sizeof info.macBcp47 - 1);
        return info;
    }
    static int GetSupportedLanguages(LANGINFO* array, unsigned* count)
    {
        // The list is fetched in two calls: without an array the caller learns the count and gets
        // AU_MORE_DATA, then it calls again with room for that many.
        if (array == nullptr) {
            *count = static_cast<unsigned>(languages.size());
            return sizeAnswer;
        }
        // Bounded by the list and by the caller's count, so a smaller array is filled only as far
        // as it reaches.
        for (size_t i = 0; i < languages.size() && i < *count; ++i) array[i] = languages[i];
        return AU_SUCCESS;
    }
    static LANGID GetLangID(const char*, const char*, const char*, const char*) { return current; }
    static int WriteLanguageID(const char*, LANGID language)
    {
        // Each write is kept, so a test can tell one write from none and from several.
        written.push_back(language);
        return 0;
    }
};

// Replaces only the loading of the library: the function table is filled with the fake's
// addresses, and the rest of the presenter runs as it is. Without the library it returns false and
// leaves the table untouched.
class TestEnvPresenter : public CEnvSettingPrinterPresenter {
public:
    explicit TestEnvPresenter(bool libraryPresent) : present_(libraryPresent) {}

protected:
    bool LoadAdminUtilLibrary() override
    {
        if (!present_) return false;
        Library().GetSupportedLanguages = &FakeAdmin::GetSupportedLanguages;
        Library().GetLangID = &FakeAdmin::GetLangID;
        Library().WriteLanguageID = &FakeAdmin::WriteLanguageID;
        return true;
    }

private:
    bool present_;
};

class FakeEnvView : public IEnvSettingPrinterView {
public:
    void SetPresenter(CEnvSettingPrinterPresenter*) override {}
    WindowHandle GetHwnd() override { return nullptr; }
    int ShowMessage(uint32_t id, uint32_t) override
    {
        messages.push_back(id);
        return IDOK;
    }
    int ShowMessageBox(uint32_t id, uint32_t) override
    {
        messages.push_back(id);
        return IDOK;
    }
    LANGID GetSelectedLanguage() override
    {
        // Without a valid selection, as with an empty list, the default language is returned
        // instead of reading past the entries.
        return selected >= 0 && static_cast<size_t>(selected) < entries.size() ? entries[static_cast<size_t>(selected)].second
                                                                                : kDefaultLanguageId;
    }
    int FindLanguageIndex(LANGID language) override
    {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].second == language) return static_cast<int>(i);
        }
        // An unknown language maps to the first entry. This is what makes the case with language
        // 2052 end up with 1033.
        return 0;
    }
    // A new entry has language id 0 until SetLanguageData gives it its own, so the text has to be
    // added before the id.
    void AddLanguage(const std::string& text) override { entries.emplace_back(text, 0); }
    void InsertLanguage(int index, const std::string& text) override
    {
        entries.insert(entries.begin() + index, {text, 0});
    }
    void SetLanguageData(int index, LANGID language) override { entries.at(static_cast<size_t>(index)).second = language; }
    void SelectLanguage(int index) override
    {
        // The cast turns a negative index into a huge one, so both -1 and an index past the end
        // clear the selection.
        selected = static_cast<size_t>(index) < entries.size() ? index : -1;
    }
    uint32_t GetInternetAccess() override { return internet; }
    // Anything but the allowed value is shown as 1, so the field holds 1 or 2 once the presenter
    // has set it.
    void SetInternetAccess(uint32_t value) override { internet = value == kInternetAllowed ? 2 : 1; }

    std::vector<std::pair<std::string, LANGID>> entries;
    int selected = -1;
    uint32_t internet = 0;
    std::vector<uint32_t> messages;
};

TEST(EnvSetting, InternetPermissionIsReadAsTwoUnlessOne)
{
    // Only 1 is kept; 0, 3 and the largest value are all shown as 2, so an odd stored value reads
    // the same as 2.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 2}, {1, 1}, {2, 2}, {3, 2}, {0xFFFFFFFF, 2}};
    for (const auto& [stored, shown] : cases) EXPECT_EQ(NormaliseInternetAccess(stored), shown) << stored;
}

TEST(EnvSetting, LanguageAndPermissionOnAFreshSettingsFolder)
{
    IsolatedProgram program;
    FakeAdmin::languages = {FakeAdmin::Language(1033, "English", "en-US"),
                            FakeAdmin::Language(1031, "Deutsch", "de-DE"), FakeAdmin::Language(1041, "日本語", "ja")};
    FakeAdmin::written.clear();
    struct Case {
        const char* name;
        bool library;
        LANGID current;
        int pick;  // -1: keep what is selected
        bool untick;
        std::vector<uint32_t> messages;
        std::vector<LANGID> written;
        uint32_t stored;
    };
    // The message appears when the language to be written differs from the current one. Picking
    // index 1 turns 1033 into 1031 and brings up 1786; an unchanged 1033 is written again without
    // a message. The internet permission is stored even without the library.
    const Case cases[] = {
        {"first run, unchanged", true, 1033, -1, false, {}, {1033}, 2},
        {"language changed, internet refused", true, 1033, 1, true, {1786}, {1031}, 1},
        {"current language not in the list: the first is taken", true, 2052, -1, false, {1786}, {1033}, 2},
        {"no library: nothing listed, nothing written", false, 1033, -1, false, {}, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAdmin::written.clear();
        FakeAdmin::current = c.current;
        FakeEnvView view;
        TestEnvPresenter presenter(c.library);
        presenter.SetView(&view);
        presenter.InitDialog();
        // The view starts with 0, so the 2 has to come from InitDialog.
        EXPECT_EQ(view.internet, 2u);
        EXPECT_EQ(view.entries.size(), c.library ? 3u : 0u);
        // The picks come after InitDialog, which fills the list and makes its own selection, and
        // before ApplySettings, which reads both from the view.
        if (c.pick >= 0) view.selected = c.pick;
        if (c.untick) view.internet = kInternetDenied;
        presenter.ApplySettings();
        EXPECT_EQ(view.messages, c.messages);
        EXPECT_EQ(FakeAdmin::written, c.written);
        EXPECT_EQ(ReadProductRegDword(kRegInternetAccessPermission), c.stored);
        // The next run starts from what was stored.
        platform::SettingsStore::Default().WriteDword(platform::Hive::CurrentUser, kProductUserKey,
                                                      kRegInternetAccessPermission, 2);
    }
}

}  // namespace
