/*
 * Converts text between the library's wide form and the program's own, reporting a failed
 * conversion either as nullopt or as a thrown PARSE_STATUS that RunParse turns into the result.
 */
#include "common/media_files/media_file_call.h"

#include "common/foundation/string_conversion.h"

namespace media_files_detail {

std::string Narrow(const char* wide, PARSE_STATUS failure)
{
    std::string text;
    if (wide == nullptr || !WStringToString(wide, text)) Fail(failure);
    return text;
}

std::optional<std::string> WideText(const std::string& text, size_t capacity)
{
    std::string wide;
    if (!StringToWString(text, wide)) return std::nullopt;
    // The terminator takes one place: with a capacity of 64, 63 UTF-16 units fit and 64 do not.
    if (capacity != 0 && platform::Utf16Length(wide) + 1 > capacity) return std::nullopt;
    return wide;
}

std::string Wide(const std::string& text, size_t capacity, PARSE_STATUS failure)
{
    std::optional<std::string> wide = WideText(text, capacity);
    if (!wide) Fail(failure);
    return std::move(*wide);
}

}  // namespace media_files_detail
