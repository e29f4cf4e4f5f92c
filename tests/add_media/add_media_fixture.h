// Media sets in memory for the add road: a printer and packages whose media
// the test describes (names, parameters, checksums), registered in a
// document as the add dialogs find them. No printer runs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/add_media/add_media_list.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_language.h"
#include "common/foundation/ui_texts.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/server_media_presenter.h"
#include "tests/support/test_support.h"

namespace addtest {

namespace fs = std::filesystem;

// One medium as a test describes it. MakeMedia uses every field but the checksum, which
// MediaSet::Add records in the set's header under the key.
struct MediaSpec {
    std::string key;
    std::string panel;
    std::string driver;
    // Specs left at the default share this checksum; a test that needs media to differ by checksum
    // sets it.
    std::string checksum = "1111";
    // Values by the number of a CMitData::MitParamId, which MakeMedia casts back.
    std::map<int, std::string> mit;
    std::string category = "1";
    std::string version = "1";
    std::string inputBin = "roll";
};

// Builds the medium without registering it anywhere. The panel name goes into the MIT data and the
// driver name into the HMI data, both for English only, so a test can make the two names differ.
inline CMiniPOP MakeMedia(const MediaSpec& spec)
{
    CMiniPOP media("", spec.key);
    media.SetMiniPopVersion(spec.version);
    for (const auto& [id, value] : spec.mit) media.GetMitData().SetStringParam(CMitData::MitParamId(id), value);
    media.GetMitData().SetMediaName(LANGUAGE_EN, spec.panel);
    media.GetHmiData().SetMediaName(LANGUAGE_EN, spec.driver);
    media.GetHmiData().SetMediumCategory(spec.category);
    media.GetHmiData().SetHeaderItem(CHmiData::DEFAULT_INPUT_BIN, spec.inputBin);
    return media;
}

// Serial number and port are fixed, so printers made here differ only by model.
inline CPrinterDiscoverData Printer(const std::string& model = "WQ-4400")
{
    CPrinterDiscoverData printer;
    printer.SetItem(kDiscoverItemDeviceName, model);
    printer.SetItem(kDiscoverItemSerialNumber, "SER001");
    printer.SetItem(kDiscoverItemPort, "192.0.2.9");
    return printer;
}

// A presenter whose store the test fills.
template <class Presenter>
class MediaSet : public Presenter {
public:
    // Starts with a header that holds the maximum and no media added. The this-> is needed because
    // the base class depends on the template parameter.
    MediaSet(const std::string& root, const std::string& folder, const std::string& usbProductId, int maximum = 100)
        : Presenter(Printer(), root, folder, true, false)
    {
        this->UsbProductIdText() = usbProductId;
        CPopHeader header;
        header.SetMaxMediumNum(maximum);
        this->Store().SetPopHeader(header);
    }
    // Registers the medium in both places: its data in the store, its key and checksum in the
    // header. The header is edited as a copy, so it has to be set back. Returns the set, so calls
    // can be chained.
    MediaSet& Add(const MediaSpec& spec)
    {
        this->Store().AddMiniPOP(spec.key, MakeMedia(spec));
        CPopHeader header = this->Store().GetPopHeader();
        header.AddMediaKey(spec.key);
        header.AddChecksum(spec.key, spec.checksum);
        this->Store().SetPopHeader(header);
        return *this;
    }
    // Swaps the stored medium under its own key and leaves the header alone, so the key and
    // checksum recorded by Add stay while the data changes.
    MediaSet& Replace(const CMiniPOP& media)
    {
        this->Store().RemoveMiniPOP(media.GetMediaKey());
        this->Store().AddMiniPOP(media.GetMediaKey(), media);
        return *this;
    }
    void SetKind(int32_t kind) { this->MediaSetKind() = kind; }
};
using PrinterSet = MediaSet<CPrinterMediaPresenter>;
using PackageSet = MediaSet<CServerMediaPresenter>;

// The list control: rows as shown, checks as the test sets them.
class FakeListView : public IAddMediaListView {
public:
    // Rebuilds the checks from the rows, so marks set earlier through Check are lost when the list
    // is shown again.
    void ShowRows(const std::vector<AddMediaRow>& shown) override
    {
        rows = shown;
        checks.clear();
        for (const AddMediaRow& row : shown) checks.push_back(row.checked);
    }
    std::vector<bool> CheckStates() const override { return checks; }
    WindowHandle Window() const override { return nullptr; }
    void SetWaitCursor(bool) override {}
    void SetImportBusy(bool busy) override { busyChanges.push_back(busy); }
    void SetFilterFixed(bool fixed) override { filterFixed.push_back(fixed); }

    // Only adds checks. A row number beyond those shown throws through at() instead of passing
    // unnoticed.
    void Check(const std::vector<size_t>& rowsToCheck)
    {
        for (size_t row : rowsToCheck) checks.at(row) = true;
    }

    std::vector<AddMediaRow> rows;
    // What CheckStates reports; Check changes this and leaves the checked field in rows as it was
    // shown.
    std::vector<bool> checks;
    // Every value passed in, in call order, so a test can check the sequence and not just the last
    // state.
    std::vector<bool> busyChanges;
    std::vector<bool> filterFixed;
};

// Gives each test its own folder, document and list view, and installs the recording message boxes
// and English texts for its duration.
class AddMediaTest : public ::testing::Test {
protected:
    AddMediaTest()
    {
        SetMessageBoxService(&boxes);
        const std::optional<UiTextTable> english = UiTextTable::Load(testsupport::BinaryFolder() / "texts" / "ENU.txt");
        // Without a loadable text file no texts are installed here and the test still runs.
        // English fills both table arguments.
        if (english) SetUiTexts(std::make_shared<UiTexts>(*english, *english));
        SetCurrentUiLanguageId(LANGUAGE_EN);
    }
    ~AddMediaTest() override
    {
        // The service points at the boxes member, so it is taken back here, before the members are
        // destroyed.
        SetMessageBoxService(nullptr);
        SetUiTexts(nullptr);
    }

    std::string Root() const { return (dir / "root").string(); }
    std::string Folder(const std::string& name) const { return (dir / "root" / name).string(); }

    // Registers the printer and makes the same key both the master and the current presenter.
    void UsePrinter(const CPrinterMediaPresenter& printer)
    {
        document.AddPrinterMediaPresenter("printer", printer);
        document.SetMasterPresenterKey("printer");
        document.SetPresenterKey("printer");
    }
    void UsePackage(const CServerMediaPresenter& package, const std::string& key = "package")
    {
        document.AddServerMediaPresenter(key, package);
        document.SetAddPresenterKey(key);
    }
    // Null when the document stores no presenter through the pointer; the call's own result is not
    // looked at.
    CServerMediaPresenter* Server(const std::string& key)
    {
        CServerMediaPresenter* presenter = nullptr;
        document.GetServerMediaPresenter(key, &presenter);
        return presenter;
    }
    // The texts of the boxes shown, as message ids where one matches.
    std::vector<uint32_t> Messages(std::initializer_list<uint32_t> candidates) const
    {
        std::vector<uint32_t> out;
        for (const MessageBoxRequest& box : boxes.shown) {
            uint32_t found = 0;
            for (uint32_t id : candidates)
                if (box.text == LoadUiString(id)) found = id;
            out.push_back(found);
        }
        return out;
    }

    testsupport::TempDir dir;
    // Must stay declared after dir, whose path it takes: members are built in this order and
    // destroyed in reverse.
    testsupport::ScopedEnv tmp_{"TMPDIR", dir.Path().string()};
    RecordingMessageBoxService boxes;
    CTVLDoc document;
    FakeListView view;
};

}  // namespace addtest
