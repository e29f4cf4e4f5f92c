// INI texts and legacy-code-page bytes come from files outside our control.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/profile.h"
#include "platform/text.h"

// Sends the same bytes through INI parsing, where the serialized form is parsed once more, and
// through the text conversions. No result is compared, so a run looks for crashes and sanitizer
// reports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto document = platform::IniDocument::Parse(input);
    for (const auto& section : document.Sections())
        for (const auto& key : document.Keys(section)) (void)document.Get(section, key);
    auto again = platform::IniDocument::Parse(document.Serialize());
    (void)again.Sections();

    auto utf16 = platform::Utf8ToUtf16(input);
    (void)platform::Utf16ToUtf8(utf16);
    (void)platform::Utf8PrefixByBytes(input, size / 2);
    // Here the input counts as bytes of each page in turn, not as UTF-8.
    for (auto page : {platform::CodePage::Cp932, platform::CodePage::Gb18030, platform::CodePage::Cp1252})
        (void)platform::Utf8ToCodePage(platform::CodePageToUtf8(input, page), page);
    return 0;
}
