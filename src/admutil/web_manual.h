#pragma once

// The address of the online manual and its opening in the desktop's browser.

#include <optional>
#include <string>
#include <string_view>

#include "platform/launcher.h"
#include "src/admutil/qunbcladmutil.h"

namespace admutil {

// Percent-encodes every byte except the unreserved characters of RFC 3986
// (letters, digits, "-", ".", "_", "~"); a blank becomes "%20".
std::string PercentEncode(std::string_view text);

// One query item: the part before its first "=" and the part after it are
// encoded separately; an item without "=" is encoded whole.
std::string EncodeQueryItem(std::string_view item);

// The manual's address; nullopt (after logging) when a required argument is
// null or baseUrl is not an http or https address.
std::optional<std::string> BuildWebManualUrl(const char* baseUrl, const char* separator, const char* first,
                                             const char* text, const char* second, LANGID lang, const char* third,
                                             const char* fourth);

int StartWebManual(platform::ProcessLauncher& launcher, const char* baseUrl, const char* separator,
                   const char* first, const char* text, const char* second, LANGID lang, const char* third,
                   const char* fourth);

}  // namespace admutil
