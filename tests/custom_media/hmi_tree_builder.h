// HMI trees written out in a test, and a media set in memory that holds
// media built from them, for the queries and checks of a custom media.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/custom_media/custom_media.h"
#include "common/custom_media/custom_media_queries.h"
#include "common/media_presenter/media_presenter.h"
#include "tests/support/test_support.h"

namespace hmibuild {

// A print quality: its profile name, resolution code and level.
inline CHmiInfoBase Quality(int32_t id, const std::string& profile = {}, std::optional<int32_t> resolution = {},
                            std::optional<int32_t> level = {})
{
    CHmiInfoBase item(id);
    if (!profile.empty()) item.GetValues()[kQualityProfileName] = profile;
    if (resolution) item.GetNumbers()[kQualityResolutionCode] = *resolution;
    if (level) item.GetNumbers()[kQualityLevel] = *level;
    return item;
}

// An item of any other level; its allowed ids are its children's unless
// given.
inline CHmiInfoBase Node(int32_t id, const std::vector<CHmiInfoBase>& children,
                         std::optional<std::vector<int32_t>> allowed = {})
{
    CHmiInfoBase item(id);
    std::vector<int32_t> ids;
    for (const CHmiInfoBase& child : children) {
        item.GetChildren()[child.GetId()] = child;
        ids.push_back(child.GetId());
    }
    item.GetAllowedChildIds() = allowed ? *allowed : ids;
    return item;
}

// Colour modes listed in `modeIds`, items as given.
inline CHmiData Hmi(const std::string& path, const std::vector<int32_t>& modeIds,
                    const std::vector<CHmiInfoBase>& colorModes, const std::string& category = "14")
{
    CHmiData hmi(path);
    hmi.SetColorModeIds(modeIds);
    for (const CHmiInfoBase& mode : colorModes) hmi.SetPrintColorMode(mode);
    hmi.SetMediumCategory(category);
    return hmi;
}

// Photo and proof under colour / borderless off, CAD under monochrome.
inline CHmiData PhotoProofHmi(const std::string& path, const std::string& photo, const std::string& proof,
                              const std::string& mono = "Mono.icc")
{
    return Hmi(path, {kColorModeColor, kColorModeMonochrome},
               {Node(kColorModeColor,
                     {Node(0, {Node(kPurposePhoto, {Quality(0, photo, 1), Quality(1, photo, 2)}),
                               Node(kPurposeProof, {Quality(3, proof, 4)})})}),
                Node(kColorModeMonochrome, {Node(0, {Node(kPurposeCad, {Quality(0, mono, 2)})})})});
}

// A media set of one model whose media the test builds.
class MemorySet : public CMediaPresenter {
public:
    MemorySet(const std::filesystem::path& folder, const std::string& usbProductId = "9B15")
        : CMediaPresenter(CPrinterDiscoverData{}, folder.string(), folder.string(), true, false), folder_(folder)
    {
        UsbProductIdText() = usbProductId;
        CPopHeader header;
        header.SetMaxMediumNum(50);
        Store().SetPopHeader(header);
    }

    // A media of the GUID with the HMI data, MIT values and profile paths;
    // its archive is a small file of its own.
    std::string Add(const std::string& guid, const CHmiData& hmi, const std::map<int, std::string>& mit = {},
                    const std::vector<std::string>& profiles = {})
    {
        const std::string key = kCustomMediaKeyPrefix + guid;
        const std::filesystem::path archive = folder_ / ("miniPOP_" + guid + ".tar");
        testsupport::WriteFile(archive, "archive of " + guid);
        CMiniPOP media(archive.string(), key);
        media.GetHmiData() = hmi;
        media.GetMitData().SetStringParam(custommit::kMediaId, guid);
        for (const auto& [id, value] : mit) media.GetMitData().SetStringParam(CMitData::MitParamId(id), value);
        for (const std::string& path : profiles) media.AddIccData(path, CIccData(path));
        media.SetFolderPath((folder_ / ("spread-" + guid)).string());
        EXPECT_EQ(AddMiniPop(media), 0u) << guid;
        return key;
    }

private:
    std::filesystem::path folder_;
};

}  // namespace hmibuild
