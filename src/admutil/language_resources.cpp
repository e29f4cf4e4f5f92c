/*
 * Finds translated strings in a shared library by parsing its bytes. Open reads the file,
 * ReadElfSection cuts the text out of one ELF section, FromText parses that text as an INI
 * document, and LoadString looks strings up in the result. The INI sections are named by
 * hexadecimal language identifiers and their keys are decimal string numbers. Offsets and sizes
 * come from the file itself, so they are compared with its length before they are used.
 */
#include "src/admutil/language_resources.h"

#include <elf.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "outside/lidrsc/qunbcllidrsc.h"

namespace admutil {

namespace {

// A language-resource file is a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxFileSize = 64u << 20;

template <class T>
bool ReadAt(std::string_view bytes, uint64_t offset, T& out)
{
    // The size is tested by subtraction because offset + sizeof(T) could wrap for an offset near
    // the 64-bit limit and seem to fit.
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

std::string TableName(uint16_t lang)
{
    // A 16-bit value gives four digits at most, so 0x409 becomes "0409" and fits with its NUL.
    char name[8];
    std::snprintf(name, sizeof name, "%04x", lang);
    return name;
}

}  // namespace

// The result ends at the first NUL of the section, so padding after the text is dropped.
std::optional<std::string> ReadElfSection(std::string_view file, std::string_view sectionName)
{
    Elf64_Ehdr header;
    if (!ReadAt(file, 0, header)) return std::nullopt;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shstrndx == SHN_UNDEF || header.e_shstrndx >= header.e_shnum)
        return std::nullopt;

    auto section = [&](uint64_t index, Elf64_Shdr& out) {
        return ReadAt(file, header.e_shoff + index * sizeof(Elf64_Shdr), out);
    };
    Elf64_Shdr names;
    // e_shoff must be tested before section() adds to it: once it lies within the file, the 16-bit
    // section index times the header size cannot make the sum wrap.
    if (header.e_shoff > file.size() || !section(header.e_shstrndx, names) || names.sh_offset > file.size() ||
        names.sh_size > file.size() - names.sh_offset)
        return std::nullopt;
    const std::string_view nameTable = file.substr(names.sh_offset, names.sh_size);

    for (uint64_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr candidate;
        if (!section(i, candidate)) return std::nullopt;
        // A bad name offset skips this section only, while a header outside the file ends the
        // search.
        if (candidate.sh_name >= nameTable.size()) continue;
        std::string_view name = nameTable.substr(candidate.sh_name);
        name = name.substr(0, name.find('\0'));
        if (name != sectionName) continue;
        if (candidate.sh_type != SHT_PROGBITS || candidate.sh_offset > file.size() ||
            candidate.sh_size > file.size() - candidate.sh_offset)
            return std::nullopt;
        std::string_view bytes = file.substr(candidate.sh_offset, candidate.sh_size);
        return std::string(bytes.substr(0, bytes.find('\0')));
    }
    return std::nullopt;
}

std::optional<LanguageResources> LanguageResources::Open(const std::filesystem::path& file, int& error)
{
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(file, code);
    if (code) {
        error = code.value();
        return std::nullopt;
    }
    // An empty file passes this test and ends as ENOEXEC below, since no ELF header can be read
    // from it.
    if (size > kMaxFileSize) {
        error = EFBIG;
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        error = errno != 0 ? errno : EIO;
        return std::nullopt;
    }
    auto text = ReadElfSection(bytes, LIDRSC_SECTION_NAME);
    if (!text) {
        error = ENOEXEC;
        return std::nullopt;
    }
    return FromText(*text);
}

LanguageResources LanguageResources::FromText(std::string_view text)
{
    LanguageResources resources;
    resources.tables_ = platform::IniDocument::Parse(text);
    return resources;
}

std::optional<std::string> LanguageResources::LoadString(uint32_t id, uint16_t lang) const
{
    const std::vector<std::string> tables = tables_.Sections();
    if (tables.empty()) return std::nullopt;

    std::optional<std::string> chosen;
    auto pick = [&](const std::string& name) {
        for (const auto& table : tables) {
            if (platform::EqualsNoCase(table, name)) {
                chosen = table;
                return true;
            }
        }
        return false;
    };
    if (!pick(TableName(lang))) {
        for (const auto& table : tables) {
            unsigned long number = std::strtoul(table.c_str(), nullptr, 16);
            // The low 10 bits hold the primary language: 0x0C07 and 0x0407 both give 7, so a
            // request for 0x0C07 takes table "0407" when it has no table of its own. The first
            // match in table order wins.
            if ((number & 0x3FF) == (lang & 0x3FFu)) {
                chosen = table;
                break;
            }
        }
    }
    if (!chosen && !pick("0000") && !pick("0409")) chosen = tables.front();
    return tables_.Get(*chosen, std::to_string(id));
}

}  // namespace admutil
