#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/model/media_name.h"

// The values of one media's MIT file, kept as texts by parameter id (numbers
// as decimal text), plus the one binary parameter, the LF area.
class CMitData {
public:
    // Ids run from 0 to 62, plus 490 and 1045; ids without a name here are
    // used by number, e.g. MitParamId(22).
    enum MitParamId : int32_t {
        CUSTOM_MEDIA_FLAG = 1,
        BASE_MEDIA_ID = 2,
        CREATE_CUSTOM_FLAG = 6,
        INK_USE_AMOUNT = 7,
        INK_USE_AMOUNT_CAD = 8,
        INK_USE_AMOUNT_FLUORESCENCE = 9,
        MEDIA_THICKNESS = 18,
        CALIBRATION_TARGET_TYPE = 20,
        DRY_WAIT_TIME = 25,
        FEED_ADJUST_ALL = 26,  // the 360-byte LF area, the only binary parameter
        MEDIA_DISPLAY_INFO_QEDA_TYPE = 40,
        PAPER_TUBE_OUTTER_SIZE = 46,
        MEDIA_LENGTH = 1045,
    };
    using ParamMap = std::map<MitParamId, std::string>;
    using BinaryParamMap = std::map<MitParamId, std::vector<uint8_t>>;

    explicit CMitData(std::string path = {});
    CMitData(const CMitData&) = default;
    CMitData(CMitData&&) = default;
    CMitData& operator=(const CMitData&) = default;
    CMitData& operator=(CMitData&&) = default;
    virtual ~CMitData();

    const std::string& GetPath() const { return path_; }

    // The empty text when the id has none.
    std::string GetStringParam(MitParamId id) const;
    bool SetStringParam(MitParamId id, const std::string& text);
    // Replaces the LF area (id 26).
    bool SetBinaryParam(const std::vector<uint8_t>& bytes);
    void SetParams(const ParamMap& params) { params_ = params; }
    void SetBinaryParams(const BinaryParamMap& params) { binaryParams_ = params; }
    const ParamMap& GetParams() const { return params_; }
    BinaryParamMap& GetBinaryParams() { return binaryParams_; }
    const BinaryParamMap& GetBinaryParams() const { return binaryParams_; }

    CMediaName& GetMediaNames() { return names_; }
    const CMediaName& GetMediaNames() const { return names_; }
    // Replaces the language's name (SetName alone keeps an existing one).
    bool SetMediaName(int32_t languageId, const std::string& name);

private:
    std::string path_;
    CMediaName names_;
    ParamMap params_;
    BinaryParamMap binaryParams_;
};
