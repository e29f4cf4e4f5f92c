// A media presenter filled in memory: media with the MIT values, medium
// category, names and input bins a test gives them, each with a small
// archive file of its own so that its checksum can be formed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/media_presenter/media_presenter.h"
#include "tests/support/test_support.h"

namespace presentertest {

inline std::string Key(const std::string& guid)
{
    return std::string(kMediaKeyPrefix) + guid;
}

// The presenter with the hooks a test needs to set what an import would.
class TestPresenter : public CMediaPresenter {
public:
    explicit TestPresenter(const std::string& folder, const std::string& usbProductId = "9B0A")
        : CMediaPresenter(Printer(), folder, folder, true, false)
    {
        UsbProductIdText() = usbProductId;
    }
    void SetUsbProductId(const std::string& id) { UsbProductIdText() = id; }
    void SetHeader(const CPopHeader& header) { Store().SetPopHeader(header); }
    // Straight into the map, listed in no header.
    void PutUnlisted(const CMiniPOP& miniPop) { Store().AddMiniPOP(miniPop.GetMediaKey(), miniPop); }

    static CPrinterDiscoverData Printer()
    {
        CPrinterDiscoverData printer;
        printer.SetItem(kDiscoverItemDeviceName, "Printer One");
        printer.SetItem(kDiscoverItemPort, "192.0.2.7");
        printer.SetItem(kDiscoverItemPortType, "1");
        return printer;
    }
};

struct MediaSpec {
    std::string guid{};
    std::map<int32_t, std::string> mit{};  // MIT parameters by id
    std::string category = "1";            // "" leaves the HMI header empty
    std::map<int32_t, std::string> panelNames{};
    std::map<int32_t, std::string> driverNames{};
    std::vector<std::string> inputBins{};
};

class PresenterTest : public ::testing::Test {
protected:
    CMiniPOP Media(const MediaSpec& spec)
    {
        const std::string archive = (dir / ("miniPOP_" + spec.guid + ".tar")).string();
        testsupport::WriteFile(archive, "archive of " + spec.guid);
        CMiniPOP miniPop(archive, Key(spec.guid));
        for (const auto& [id, value] : spec.mit) miniPop.GetMitData().SetStringParam(CMitData::MitParamId(id), value);
        if (!spec.category.empty()) miniPop.GetHmiData().SetMediumCategory(spec.category);
        for (const auto& [language, name] : spec.panelNames) miniPop.GetMitData().SetMediaName(language, name);
        for (const auto& [language, name] : spec.driverNames) miniPop.GetHmiData().SetMediaName(language, name);
        miniPop.GetHmiData().SetInputBinList(spec.inputBins);
        return miniPop;
    }

    // Media added through the presenter, in order, into a header with room
    // for `capacity` media.
    void Fill(const std::vector<MediaSpec>& specs, int32_t capacity = 10)
    {
        CPopHeader header;
        header.SetMaxMediumNum(capacity);
        presenter.SetHeader(header);
        for (const MediaSpec& spec : specs) ASSERT_EQ(presenter.AddMiniPop(Media(spec)), kMediaResultOk) << spec.guid;
    }

    testsupport::TempDir dir;
    TestPresenter presenter{dir.Path().string()};
};

// Everything a failed edit must leave as it was.
struct Snapshot {
    explicit Snapshot(const CMediaPresenter& p)
        : order(p.GetMediaDataStore().GetPopHeader().GetMediaOrder()),
          flags(p.GetMediaDataStore().GetPopHeader().GetHiddenFlags()),
          checksums(p.GetMediaDataStore().GetPopHeader().GetChecksums()),
          edited(p.GetEditedMediaIdList())
    {
        for (const auto& [key, media] : p.GetMediaDataStore().GetMediaMap()) {
            std::string text = media.GetArchivePath() + "|" + media.GetHmiData().GetMediumCategory();
            for (const auto& [id, value] : media.GetMitData().GetParams()) text += "|" + std::to_string(id) + "=" + value;
            for (const auto& [id, name] : media.GetMitData().GetMediaNames().GetNames()) text += "|p" + name;
            for (const auto& [id, name] : media.GetHmiData().GetMediaNames().GetNames()) text += "|d" + name;
            for (const auto& [id, bytes] : media.GetMitData().GetBinaryParams()) text += "|b" + std::to_string(bytes.size());
            mediaText[key] = text;
        }
    }
    bool operator==(const Snapshot&) const = default;

    std::vector<std::string> order;
    std::map<std::string, int32_t> flags;
    std::map<std::string, std::string> checksums;
    std::vector<std::string> edited;
    std::map<std::string, std::string> mediaText;
};

}  // namespace presentertest
