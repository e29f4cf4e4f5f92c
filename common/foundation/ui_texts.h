#pragma once

// The texts of the user interface, by numeric id, one table per language.
//
// A table is a UTF-8 file "<code>.txt" in the folder "texts" beside the
// program, where <code> is the language's three-letter code ("ENU", "JPN",
// see UiLanguageCodeTable). Format, one entry a line:
//
//     # a comment line
//     1329=An unexpected error has occurred.
//
// The id is a decimal number (blanks around it are allowed); the text is
// everything after the first "=", with "\n" standing for a line break, "\t"
// for a tab and "\\" for a backslash. Blank lines and lines starting with
// "#" are skipped; a UTF-8 byte-order mark and CR line ends are accepted.
// English ("ENU") holds every id; a text that the chosen language lacks comes
// from English, and an id that neither has reads as the empty text.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kEnglishUiLanguage = "ENU";

// One language's table.
class UiTextTable {
public:
    // nullopt when a line is neither blank, a comment nor "<id>=<text>", or
    // an id appears twice; `error` then names the line.
    static std::optional<UiTextTable> Parse(std::string_view text, std::string* error = nullptr);
    static std::optional<UiTextTable> Load(const std::filesystem::path& file, std::string* error = nullptr);

    std::optional<std::string> Find(uint32_t id) const;
    const std::map<uint32_t, std::string>& Entries() const { return entries_; }

private:
    std::map<uint32_t, std::string> entries_;
};

// The texts of the current language with English behind them.
class UiTexts {
public:
    UiTexts() = default;
    UiTexts(UiTextTable language, UiTextTable english);

    // The tables of `languageCode` and of English from `folder`; a table
    // that is missing or cannot be read counts as empty.
    static UiTexts Load(const std::filesystem::path& folder, std::string_view languageCode);

    std::string Get(uint32_t id) const;

private:
    UiTextTable language_;
    UiTextTable english_;
};

// "texts" beside the program.
std::filesystem::path UiTextFolder();

// The texts that the message boxes, pickers and dialogs use. Until the
// program installs the user's language (and again after SetUiTexts(nullptr)),
// English from UiTextFolder().
void SetUiTexts(std::shared_ptr<const UiTexts> texts);
std::shared_ptr<const UiTexts> CurrentUiTexts();
// The current text of `id`; the empty text when there is none.
std::string LoadUiString(uint32_t id);
