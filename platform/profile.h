#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"

namespace platform {

// An INI text with the semantics of the Windows private-profile functions:
// section and key names compare case-insensitively (ASCII), the first of
// duplicate sections or keys wins, values lose surrounding blanks and one
// pair of matching quotes, lines starting with ';' are comments. Edits keep
// every other line as it was.
class IniDocument {
public:
    static IniDocument Parse(std::string_view text);
    std::string Serialize() const;

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // Refuses (false, nothing changed) what one line cannot hold as the
    // named section and key: a line break anywhere, a section name with
    // ']', a key that is empty, holds '=' or starts as a section or a
    // comment. Such a value would otherwise add lines of its own, even
    // sections that other readers trust.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    static bool Storable(std::string_view section, std::string_view key, std::string_view value);
    bool Erase(std::string_view section, std::string_view key);
    bool EraseSection(std::string_view section);

    bool HasSection(std::string_view section) const;
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

private:
    struct Line {
        enum class Kind { Other, Section, Entry } kind = Kind::Other;
        std::string text;   // the line as written, without its line end
        std::string name;   // section or key name, trimmed
        std::string value;  // entry value, trimmed and unquoted
    };

    // Index of the section line, or npos.
    size_t FindSection(std::string_view section) const;
    // One past the section's last line.
    size_t SectionEnd(size_t sectionLine) const;
    size_t FindEntry(size_t sectionLine, std::string_view key) const;

    std::vector<Line> lines_;
    std::string newline_ = "\n";
    bool bom_ = false;
};

// File-level functions in the manner of GetPrivateProfileString and kin. A
// missing or unreadable file reads as empty. Writes create the file and the
// section, serialise concurrent writers through a lock file and replace the
// file atomically.
namespace profile {

std::optional<std::string> Read(const std::filesystem::path& file, std::string_view section, std::string_view key);
// The whole file at once, for a reader that asks it many keys or keeps it.
IniDocument Load(const std::filesystem::path& file);
std::string GetString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                      std::string_view defaultValue);
// Leading blanks, an optional sign and decimal digits, as the Windows
// function reads them; a value without digits reads 0, a missing one the
// default.
long long GetInt(const std::filesystem::path& file, std::string_view section, std::string_view key,
                 long long defaultValue);
// A value read as GetInt reads it from the file.
long long IntValue(const std::optional<std::string>& value, long long defaultValue);
std::vector<std::string> Sections(const std::filesystem::path& file);
std::vector<std::string> Keys(const std::filesystem::path& file, std::string_view section);

// A write with a line break or another structure character in the section,
// key or value is refused (IniDocument::Set) and changes nothing. With
// ModeRule::Always every write leaves the file in `newFileMode`.
bool Write(const std::filesystem::path& file, std::string_view section, std::string_view key,
           std::string_view value, mode_t newFileMode = 0644, ModeRule rule = ModeRule::KeepExisting);
bool Erase(const std::filesystem::path& file, std::string_view section, std::string_view key,
           mode_t newFileMode = 0644, ModeRule rule = ModeRule::KeepExisting);
bool EraseSection(const std::filesystem::path& file, std::string_view section);

// Runs `edit` on the parsed file under the write lock and stores the result
// when it returns true.
template <class Edit>
bool Update(const std::filesystem::path& file, Edit&& edit, mode_t newFileMode = 0644,
            ModeRule rule = ModeRule::KeepExisting);

namespace detail {
bool UpdateWith(const std::filesystem::path& file, bool (*edit)(IniDocument&, void*), void* context,
                mode_t newFileMode, ModeRule rule);
}

template <class Edit>
bool Update(const std::filesystem::path& file, Edit&& edit, mode_t newFileMode, ModeRule rule)
{
    auto trampoline = [](IniDocument& document, void* context) -> bool {
        return (*static_cast<Edit*>(context))(document);
    };
    return detail::UpdateWith(file, trampoline, &edit, newFileMode, rule);
}

}  // namespace profile

bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace platform
