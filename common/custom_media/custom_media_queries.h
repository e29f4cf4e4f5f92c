#pragma once

// Questions about one media's print capabilities, answered from its HMI tree
// and its MIT parameters: the print purposes it offers, the qualities and
// resolutions of a purpose, the ICC profile a purpose names, its default
// purpose, fluorescence, colour calibration, drop-rank support and its
// registered panel name. Each works on a copy of the media taken from the
// presenter; only RemoveSpecialMediaQuality writes anything back.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/model/hmi_data.h"

class CMediaPresenter;

// Print-purpose ids of the HMI tree.
inline constexpr int32_t kPurposePhoto = 0;
inline constexpr int32_t kPurposeProof = 1;
inline constexpr int32_t kPurposeCad = 2;
inline constexpr int32_t kPurposeFluorescence = 3;
inline constexpr int32_t kPurposeCommon = 4;  // the item shared by all purposes
// Colour-mode ids: the common item serves colour and monochrome alike.
inline constexpr int32_t kColorModeColor = 0;
inline constexpr int32_t kColorModeMonochrome = 1;
inline constexpr int32_t kColorModeCommon = 2;
// The borderless item shared by both borderless settings.
inline constexpr int32_t kBorderlessCommon = 2;
// Text item of a quality that names its ICC profile; numeric items of a
// quality: its resolution code and its level.
inline constexpr int32_t kQualityProfileName = 0;
inline constexpr int32_t kQualityResolutionCode = 2;
inline constexpr int32_t kQualityLevel = 3;

// The purpose mask of the media library: photo 1, proof 2, CAD 4,
// fluorescence 8; any other id counts as photo.
int32_t PurposeMask(int32_t purpose);

// The qualities the purpose allows (its own item, else the common one) and
// the media's default quality for it. In operating mode 1, when
// `qualityItems` is given, also each quality with its level.
bool PullSupportQualityList(const CMediaPresenter& presenter, const std::string& mediaId, int32_t purpose,
                            int32_t& defaultQuality, std::vector<int32_t>& qualities,
                            std::vector<std::pair<int32_t, int32_t>>* qualityItems);
// Quality id -> dpi of the purpose over all colour modes and borderless
// settings; the first one visited wins. True even when empty.
bool PullQualityResolutionMap(const CMediaPresenter& presenter, const std::string& mediaId, int32_t purpose,
                              std::map<int32_t, int32_t>& resolutions);
// The purposes of the first borderless item of the tree, and that item.
bool GetPrintPurposeList(const CMediaPresenter& presenter, const std::string& mediaId,
                         std::vector<int32_t>* purposes, CHmiInfoBase* borderless);
bool CheckSupportFluorescence(const CMediaPresenter& presenter, const std::string& mediaId, bool* supported);
bool CheckColorCalibratable(const CMediaPresenter& presenter, const std::string& mediaId);
bool CheckDropRankSupport(const CMediaPresenter& presenter, const std::string& mediaId);
// Medium category + MIT 35 (+ MIT 15 for category "3").
bool PullRegisteredPanelName(const CMediaPresenter& presenter, const std::string& mediaId, std::string& name);
// Drops print quality "5" from the media of `mediaPresenter` when its base
// media is special between the two models; `printerPresenter` gives the
// other model and the media's base id. Used by the conversion with the
// source set as printer presenter and the target set as media presenter.
bool RemoveSpecialMediaQuality(const CMediaPresenter& printerPresenter, CMediaPresenter& mediaPresenter,
                               const std::string& mediaId);

// The ICC profile file a quality of the purpose names (-1: no particular
// purpose). Without the fluorescence flag, a media of fewer than two
// purposes answers with its first named quality whatever is asked.
bool PullIccProfileName(const CMediaPresenter& presenter, const std::string& mediaId, std::string& name,
                        int32_t purpose, bool fluorescence);
// The default print purpose item of the media's HMI file.
bool PullDefaultPurpose(const CMediaPresenter& presenter, const std::string& mediaId, CHmiInfoBase& purpose);
