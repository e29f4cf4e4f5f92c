#pragma once

// The language id (0 to 9, see MediaLanguageId) of the user interface for
// the whole program. The shell sets it once it has settled the user's
// language; until then it is English. Checks of media names convert with it
// and report offending characters in it.

#include <cstdint>

int32_t GetCurrentUiLanguageId();
void SetCurrentUiLanguageId(int32_t languageId);
