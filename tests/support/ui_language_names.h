// Media names in the UI language's 8-bit form for tests: iconv encodes and
// decodes them (the legacy code page of Japanese, Chinese and Korean, UTF-8
// for the others), and a scope sets the program's UI language.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/foundation/ui_language.h"
#include "common/model/media_name.h"
#include "tests/support/test_support.h"

namespace testsupport {

inline const char* UiLanguageCharset(int32_t languageId)
{
    switch (languageId) {
    case LANGUAGE_JP: return "CP932";
    case LANGUAGE_SC: return "CP936";
    case LANGUAGE_KO: return "CP949";
    default: return "UTF-8";
    }
}

// The name's 8-bit form in the language.
inline std::string EncodeName(const std::string& utf8, int32_t languageId)
{
    const auto result = RunCommand({"iconv", "-f", "UTF-8", "-t", UiLanguageCharset(languageId)}, utf8);
    EXPECT_EQ(result.exitCode, 0) << utf8;
    return result.output;
}

// Back to UTF-8; a failure means the bytes are not whole characters.
inline std::string DecodeName(const std::string& bytes, int32_t languageId)
{
    const auto result = RunCommand({"iconv", "-f", UiLanguageCharset(languageId), "-t", "UTF-8"}, bytes);
    EXPECT_EQ(result.exitCode, 0) << "not whole characters";
    return result.output;
}

inline std::string Repeat(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

class UiLanguageScope {
public:
    explicit UiLanguageScope(int32_t id) : old_(GetCurrentUiLanguageId()) { SetCurrentUiLanguageId(id); }
    ~UiLanguageScope() { SetCurrentUiLanguageId(old_); }
    UiLanguageScope(const UiLanguageScope&) = delete;
    UiLanguageScope& operator=(const UiLanguageScope&) = delete;

private:
    int32_t old_;
};

}  // namespace testsupport
