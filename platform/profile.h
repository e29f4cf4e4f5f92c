#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    void Set(std::string_view section, std::string_view key, std::string_view value);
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
std::string GetString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                      std::string_view defaultValue);
// Leading blanks, an optional sign and decimal digits, as the Windows
// function reads them; a value without digits reads 0, a missing one the
// default.
long long GetInt(const std::filesystem::path& file, std::string_view section, std::string_view key,
                 long long defaultValue);
std::vector<std::string> Sections(const std::filesystem::path& file);
std::vector<std::string> Keys(const std::filesystem::path& file, std::string_view section);

bool Write(const std::filesystem::path& file, std::string_view section, std::string_view key,
           std::string_view value, mode_t newFileMode = 0644);
bool Erase(const std::filesystem::path& file, std::string_view section, std::string_view key);
bool EraseSection(const std::filesystem::path& file, std::string_view section);

// Runs `edit` on the parsed file under the write lock and stores the result
// when it returns true.
template <class Edit>
bool Update(const std::filesystem::path& file, Edit&& edit, mode_t newFileMode = 0644);

namespace detail {
bool UpdateWith(const std::filesystem::path& file, bool (*edit)(IniDocument&, void*), void* context,
                mode_t newFileMode);
}

template <class Edit>
bool Update(const std::filesystem::path& file, Edit&& edit, mode_t newFileMode)
{
    auto trampoline = [](IniDocument& document, void* context) -> bool {
        return (*static_cast<Edit*>(context))(document);
    };
    return detail::UpdateWith(file, trampoline, &edit, newFileMode);
}

}  // namespace profile

bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace platform
