#pragma once

// What the printer measured for a custom media, stored in it: the result of
// the line-feed adjustment, and a colour calibration with its two files.

#include <string>

#include "platform/clock.h"

class CMediaPresenter;

// Marks the line-feed adjustment as done (MIT 4 "1", which stays even when
// the file cannot be read) and stores the result file's bytes as the
// media's binary parameter 26.
bool SetLfAdjustResult(CMediaPresenter& presenter, const std::string& mediaId, const std::string& resultPath);

// Takes the calibration kind (MIT 21) over as the calibration target type
// (MIT 20), stamps the UTC date and time of `clock` into MIT 10 to 14 and
// copies the two files into the media's MiniPOP folder as "target.cal" and
// "inkspc.cal". Both copies are tried; true only when both succeed.
bool CopyCalibrationFiles(CMediaPresenter& presenter, const std::string& mediaId, const std::string& targetPath,
                          const std::string& inkSpecificationPath, platform::Clock& clock = platform::SystemClock());
