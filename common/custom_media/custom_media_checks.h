#pragma once

// The checks a custom media passes before it is saved (line-feed adjustment
// done, no profile file shared between purposes of a media with the
// fluorescence purpose), the naming of ICC profiles in an HMI tree, and the
// ICC facts the usage report wants.

#include <cstdint>
#include <string>
#include <vector>

#include "common/model/hmi_data.h"

class CMediaPresenter;

// Results of the completion checks.
inline constexpr int32_t kCompletionOk = 0;
inline constexpr int32_t kCompletionNoLfAdjust = 1;
inline constexpr int32_t kCompletionSharedProfile = 2;
inline constexpr int32_t kCompletionFailed = 3;

// The shared-profile check, then the line-feed adjustment check; `fluorescence`
// tells whether the media offers the fluorescence purpose.
int32_t CheckCustomMediaCompletion(const CMediaPresenter& presenter, const std::string& mediaId, bool* fluorescence);
// 2 when, with the fluorescence flag, a profile file of the media is named by
// two purposes; 0 or 3 otherwise.
int32_t CheckIccProfileState(const CMediaPresenter& presenter, const std::string& mediaId, bool fluorescence);
// 1 when MIT 4 is "0"; 0 or 3 otherwise.
int32_t CheckDoneLfAdjust(const CMediaPresenter& presenter, const std::string& mediaId);

// Names the profile (text item 0) in the colour qualities of a purpose p
// when p is the purpose asked for, or `onlyPurpose` is false, or a purpose
// is asked for (not -1) and p is the common purpose item 4. Monochrome
// qualities keep their names, which are appended to `monochromeNames`. A
// tree whose common colour mode serves both colour and monochrome is split
// into the two modes first.
bool SetIccProfileNameInHmi(CHmiData& hmi, const std::string& profileName, std::vector<std::string>* monochromeNames,
                            int32_t purpose, bool onlyPurpose);

// Of the custom media being edited: whether it offers the fluorescence
// purpose and whether it holds more than one profile.
bool GetIccSupportInfo(bool* fluorescence, bool* severalProfiles);
