/*
 * Keeps typed values in two INI files, one per hive. A write puts a type prefix before the value's
 * text and goes through WriteRaw; a read takes the stored text, checks the prefix and parses the
 * rest, so a value of another type reads as absent. Keys are normalised on both ways, so that a
 * read meets the section a write made. The store itself holds just the two paths and leaves the
 * file work to the profile functions.
 */
#include "platform/settings.h"

#include <charconv>

#include "platform/folders.h"
#include "platform/profile.h"

namespace platform {

namespace {

constexpr mode_t kPrivateMode = 0600;

// Registry keys tolerate "/" and doubled separators nowhere; normalise the
// forms callers may pass so that one key has one section.
std::string NormaliseKey(std::string_view key)
{
    std::string out;
    for (char c : key) {
        if (c == '/') c = '\\';
        // Drops a separator at the start or after another one: "/Software//Oxlen/" ends as
        // "Software\Oxlen", with the last one removed after the loop.
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

// INI values lose trailing blanks, so a trailing space is written as "\s".
std::string Escape(std::string_view text)
{
    // First index of the trailing blanks. For "a b" and two blanks it is 3, so the blanks at 3 and
    // 4 become "\s" and the inner one stays. For empty or all-blank text npos + 1 wraps to 0, and
    // each blank is escaped.
    size_t keep = text.find_last_not_of(' ') + 1;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        switch (char c = text[i]) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case ' ': out += i >= keep ? "\\s" : " "; break;
        default: out += c;
        }
    }
    return out;
}

std::string Unescape(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[++i];
            switch (next) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 's': out += ' '; break;
            // Covers the doubled backslash; an unknown escape gives its character without the
            // backslash.
            default: out += next;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

template <class T>
std::optional<T> ParseNumber(std::string_view text)
{
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number in range. Empty text, "12x", a leading blank or sign, and
    // 4294967296 read as 32 bits all give nullopt.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path userFile, std::filesystem::path machineFile)
    : userFile_(std::move(userFile)), machineFile_(std::move(machineFile))
{
}

SettingsStore SettingsStore::Default()
{
    return SettingsStore(UserConfigFolder() / "user.ini", MachineConfigFolder() / "machine.ini");
}

const std::filesystem::path& SettingsStore::FileOf(Hive hive) const
{
    // The reference is to a member, so it is valid only as long as the store.
    return hive == Hive::CurrentUser ? userFile_ : machineFile_;
}

std::optional<std::string> SettingsStore::ReadRaw(Hive hive, std::string_view key, std::string_view name) const
{
    return profile::Read(FileOf(hive), NormaliseKey(key), name);
}

bool SettingsStore::WriteRaw(Hive hive, std::string_view key, std::string_view name, const std::string& raw) const
{
    const auto& file = FileOf(hive);
    // "=" would end the name early, a line break would split the entry and "[" could pass for a
    // section header. Such names are refused before the folder or file is touched.
    if (name.empty() || name.find_first_of("=\n\r[") != std::string_view::npos) return false;
    std::error_code error;
    // This overload reports through `error` instead of throwing; the result returned is that of
    // the write below.
    std::filesystem::create_directories(file.parent_path(), error);
    // Every write, not only the first: a file made readable by someone else
    // must not keep a secret written into it readable.
    return profile::Write(file, NormaliseKey(key), name, raw, kPrivateMode, ModeRule::Always);
}

std::optional<std::string> SettingsStore::ReadString(Hive hive, std::string_view key, std::string_view name) const
{
    auto raw = ReadRaw(hive, key, name);
    // An entry of just "sz:" is an empty string, which differs from nullopt for a missing or
    // differently typed value.
    if (!raw || !raw->starts_with("sz:")) return std::nullopt;
    return Unescape(std::string_view(*raw).substr(3));
}

std::optional<uint32_t> SettingsStore::ReadDword(Hive hive, std::string_view key, std::string_view name) const
{
    auto raw = ReadRaw(hive, key, name);
    if (!raw || !raw->starts_with("dword:")) return std::nullopt;
    return ParseNumber<uint32_t>(std::string_view(*raw).substr(6));
}

std::vector<std::optional<uint32_t>> SettingsStore::ReadDwords(Hive hive, std::string_view key,
                                                               const std::vector<std::string_view>& names) const
{
    // Loaded once here instead of calling ReadRaw for each name, which could see the file change
    // in between.
    const IniDocument document = profile::Load(FileOf(hive));
    const std::string section = NormaliseKey(key);
    std::vector<std::optional<uint32_t>> values;
    values.reserve(names.size());
    for (std::string_view name : names) {
        const std::optional<std::string> raw = document.Get(section, name);
        // A missing, mistyped or malformed value still takes its place as nullopt, so values[i]
        // belongs to names[i].
        values.push_back(raw && raw->starts_with("dword:") ? ParseNumber<uint32_t>(std::string_view(*raw).substr(6))
                                                           : std::nullopt);
    }
    return values;
}

std::optional<uint64_t> SettingsStore::ReadQword(Hive hive, std::string_view key, std::string_view name) const
{
    auto raw = ReadRaw(hive, key, name);
    if (!raw || !raw->starts_with("qword:")) return std::nullopt;
    return ParseNumber<uint64_t>(std::string_view(*raw).substr(6));
}

bool SettingsStore::WriteString(Hive hive, std::string_view key, std::string_view name, std::string_view value) const
{
    // Escaping keeps a value with line breaks on one line; ReadString undoes it.
    return WriteRaw(hive, key, name, "sz:" + Escape(value));
}

bool SettingsStore::WriteDword(Hive hive, std::string_view key, std::string_view name, uint32_t value) const
{
    return WriteRaw(hive, key, name, "dword:" + std::to_string(value));
}

bool SettingsStore::WriteQword(Hive hive, std::string_view key, std::string_view name, uint64_t value) const
{
    return WriteRaw(hive, key, name, "qword:" + std::to_string(value));
}

bool SettingsStore::DeleteValue(Hive hive, std::string_view key, std::string_view name) const
{
    // An erase passes the same private mode and rule as a write.
    return profile::Erase(FileOf(hive), NormaliseKey(key), name, kPrivateMode, ModeRule::Always);
}

bool SettingsStore::KeyExists(Hive hive, std::string_view key) const
{
    auto keys = profile::Sections(FileOf(hive));
    std::string wanted = NormaliseKey(key);
    for (const auto& section : keys) {
        // Whole paths are compared, so a key that exists only as the parent of another section is
        // not found.
        if (EqualsNoCase(section, wanted)) return true;
    }
    return false;
}

std::vector<std::string> SettingsStore::ValueNames(Hive hive, std::string_view key) const
{
    return profile::Keys(FileOf(hive), NormaliseKey(key));
}

std::optional<ProxySetting> UserProxySetting()
{
    constexpr const char* kProductUserKey = "Software\\Oxlen\\Tavolin";
    const SettingsStore store = SettingsStore::Default();
    auto server = store.ReadString(Hive::CurrentUser, kProductUserKey, "ProxyServer");
    // An empty server counts as no proxy, and a bypass list alone has no effect.
    if (!server || server->empty()) return std::nullopt;
    auto bypass = store.ReadString(Hive::CurrentUser, kProductUserKey, "ProxyBypass");
    return ProxySetting{std::move(*server), bypass.value_or("")};
}

}  // namespace platform
