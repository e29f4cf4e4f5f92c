#pragma once

// Parameters of a custom media that change after an edit or a printer-side
// measurement: the ink-use amount reset with the profiles it invalidates,
// and the result of the printer's automatic media distinction.

#include <cstdint>
#include <map>
#include <string>

class CPrinterMediaPresenter;
class CMediaPresenter;

// What ResetInkUseAmount resets.
inline constexpr int32_t kResetProfilesOnly = 0;
inline constexpr int32_t kResetInkUseOnly = 1;
inline constexpr int32_t kResetInkUseAndProfiles = 2;

// Prepares the media's media-group files again, then by `kind` resets the
// calibration stamp and target type and deletes the media's listed files,
// and/or gives every purpose whose keep flag is clear the default profile
// and deletes the profile files no purpose names any more. 0, 54, or the
// media-group preparation's result.
int32_t ResetInkUseAmount(CPrinterMediaPresenter& presenter, const std::string& mediaId,
                          const std::string& photoGroupFile, const std::string& cadGroupFile,
                          const std::string& fluorescenceGroupFile, int32_t languageId, int32_t kind,
                          const std::map<int32_t, bool>& keepProfile, bool fluorescence);

// Stores the three values of the printer's "auto_distinction.bin" (at least
// 12 bytes, three unsigned 32-bit little-endian numbers) in MIT 43 to 45,
// and the fixed companion values in MIT 48 to 53.
bool PutAutoDistinctionParam(CMediaPresenter& presenter, const std::string& mediaId, const std::string& resultPath);
