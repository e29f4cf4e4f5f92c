/*
 * Turns "id=text" files into lookup tables and serves the interface's texts from them. A file is
 * read whole, split into lines and stored in a map; one bad line rejects the whole table. A lookup
 * asks the chosen language first and English second. One set is current for the whole program: a
 * mutex guards the pointer to it, and the set itself is const and shared, so a reader can go on
 * using it after another has been installed.
 */
#include "common/foundation/ui_texts.h"

#include <charconv>
#include <mutex>

#include "platform/atomic_file.h"
#include "platform/module_loader.h"

namespace {

std::optional<std::string> Unescape(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps past the backslash, so the switch sees the character after it. A backslash that
        // ends the text has none and fails.
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

bool Fail(std::string* error, size_t lineNumber, const char* why)
{
    if (error != nullptr) *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
}

std::mutex g_textsMutex;
std::shared_ptr<const UiTexts> g_texts;

}  // namespace

std::optional<UiTextTable> UiTextTable::Parse(std::string_view text, std::string* error)
{
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    UiTextTable table;
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Only a "#" in the first column starts a comment; with a blank before it the line is
        // parsed as an entry and fails.
        if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;

        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            Fail(error, lineNumber, "no \"=\"");
            return std::nullopt;
        }
        std::string_view idText = line.substr(0, equals);
        while (!idText.empty() && (idText.front() == ' ' || idText.front() == '\t')) idText.remove_prefix(1);
        while (!idText.empty() && (idText.back() == ' ' || idText.back() == '\t')) idText.remove_suffix(1);
        uint32_t id = 0;
        auto [stop, problem] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
        // from_chars reports a value beyond 32 bits and stops at the first non-digit, so "12x"
        // leaves `stop` short of the end.
        if (idText.empty() || problem != std::errc{} || stop != idText.data() + idText.size()) {
            Fail(error, lineNumber, "the id is not a number");
            return std::nullopt;
        }
        // Only the first "=" separates: "5=a=b" gives the text "a=b". Blanks after it are kept.
        auto value = Unescape(line.substr(equals + 1));
        if (!value) {
            Fail(error, lineNumber, "unknown escape");
            return std::nullopt;
        }
        if (!table.entries_.emplace(id, std::move(*value)).second) {
            Fail(error, lineNumber, "id given twice");
            return std::nullopt;
        }
    }
    return table;
}

std::optional<UiTextTable> UiTextTable::Load(const std::filesystem::path& file, std::string* error)
{
    auto bytes = platform::ReadWholeFile(file);
    if (!bytes) {
        if (error != nullptr) *error = "cannot read " + file.string();
        return std::nullopt;
    }
    return Parse(*bytes, error);
}

std::optional<std::string> UiTextTable::Find(uint32_t id) const
{
    auto found = entries_.find(id);
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

UiTexts::UiTexts(UiTextTable language, UiTextTable english)
    : language_(std::move(language)), english_(std::move(english))
{
}

UiTexts UiTexts::Load(const std::filesystem::path& folder, std::string_view languageCode)
{
    auto load = [&](std::string_view code) {
        return UiTextTable::Load(folder / (std::string(code) + ".txt")).value_or(UiTextTable{});
    };
    UiTextTable english = load(kEnglishUiLanguage);
    // For English the first table stays empty, since Get falls through to the same texts; the file
    // is read once.
    UiTextTable language = languageCode == kEnglishUiLanguage ? UiTextTable{} : load(languageCode);
    return UiTexts(std::move(language), std::move(english));
}

std::string UiTexts::Get(uint32_t id) const
{
    // An entry with an empty text counts as found, so "5=" hides the English text 5.
    if (auto text = language_.Find(id)) return *text;
    return english_.Find(id).value_or(std::string{});
}

std::filesystem::path UiTextFolder()
{
    return platform::ProgramFolder() / "texts";
}

void SetUiTexts(std::shared_ptr<const UiTexts> texts)
{
    std::lock_guard lock(g_textsMutex);
    g_texts = std::move(texts);
}

std::shared_ptr<const UiTexts> CurrentUiTexts()
{
    std::lock_guard lock(g_textsMutex);
    // Loading under the lock lets racing first callers read the files once. The result is kept
    // even when its tables came out empty, until SetUiTexts replaces it.
    if (!g_texts) g_texts = std::make_shared<const UiTexts>(UiTexts::Load(UiTextFolder(), kEnglishUiLanguage));
    return g_texts;
}

std::string LoadUiString(uint32_t id)
{
    return CurrentUiTexts()->Get(id);
}
