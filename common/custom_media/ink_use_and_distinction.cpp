// The ink-use amount reset of a custom media and the automatic media
// distinction values.
#include "common/custom_media/ink_use_and_distinction.h"

#include <array>
#include <fstream>
#include <utility>

#include "common/custom_media/custom_media.h"
#include "common/media_presenter/printer_media_presenter.h"

namespace {

constexpr size_t kDistinctionValues = 3;
constexpr std::streamsize kDistinctionBytes = 4 * kDistinctionValues;

constexpr CMitData::MitParamId kDistinctionValueIds[kDistinctionValues] = {
    CMitData::MitParamId(43), CMitData::MitParamId(44), CMitData::MitParamId(45)};
constexpr std::pair<CMitData::MitParamId, const char*> kDistinctionCompanions[] = {
    {CMitData::MitParamId(48), "10"},  {CMitData::MitParamId(49), "7"},   {CMitData::MitParamId(50), "100"},
    {CMitData::MitParamId(51), "200"}, {CMitData::MitParamId(52), "200"}, {CMitData::MitParamId(53), "500"}};

}  // namespace

bool PutAutoDistinctionParam(CMediaPresenter& presenter, const std::string& mediaId, const std::string& resultPath)
{
    std::ifstream file(resultPath, std::ios::binary);
    if (!file) return false;
    std::array<unsigned char, kDistinctionBytes> bytes{};
    if (!file.read(reinterpret_cast<char*>(bytes.data()), kDistinctionBytes)) return false;
    for (size_t i = 0; i < kDistinctionValues; ++i) {
        const uint32_t value = uint32_t{bytes[4 * i]} | uint32_t{bytes[4 * i + 1]} << 8 |
                               uint32_t{bytes[4 * i + 2]} << 16 | uint32_t{bytes[4 * i + 3]} << 24;
        if (presenter.PutMitParam(mediaId, kDistinctionValueIds[i], std::to_string(value)) != kMediaResultOk) {
            return false;
        }
    }
    for (const auto& [id, value] : kDistinctionCompanions) {
        if (presenter.PutMitParam(mediaId, id, value) != kMediaResultOk) return false;
    }
    return true;
}
