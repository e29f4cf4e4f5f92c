/*
 * Parses INI text into a flat list of lines, answers lookups by scanning that list, and stores
 * edits by rewriting the file. A line keeps its text as written beside the parsed name and value:
 * lookups use the parsed parts, Serialize uses the text, so an edit leaves other lines alone. The
 * file-level readers parse the file afresh per call and take no lock. Writers pass through Update
 * to detail::UpdateWith, which locks, loads, edits and replaces the file in that order. Line
 * indexes hold only until the next insert or erase.
 */
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "platform/atomic_file.h"

namespace platform {

namespace {

constexpr size_t npos = std::string::npos;

// Returns a view into the caller's text. A carriage return is dropped at the end only, blanks and
// tabs at both ends.
std::string_view Trim(std::string_view text)
{
    size_t begin = 0;
    while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    size_t end = text.size();
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
    return text.substr(begin, end - begin);
}

// Needs the same quote mark at both ends and at least two characters, so a lone quote stays.
// Blanks inside the quotes survive, because Parse trims before it calls this.
std::string Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// A lock file beside the INI file serialises read-modify-write cycles of
// several processes; the INI file itself is replaced by rename, so it cannot
// carry the lock.
class WriteLock {
public:
    explicit WriteLock(const std::filesystem::path& file)
    {
        // For "app.ini" this is ".app.ini.lock" in the same folder.
        auto lockFile = file.parent_path() / ("." + file.filename().string() + ".lock");
        // In a folder that others share, their link under this name would
        // have the open make or lock a file of this user's elsewhere.
        fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0) {
            // flock sleeps until the present holder lets go; a signal can break that wait with
            // EINTR, so it is asked again.
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~WriteLock()
    {
        // Closing the descriptor also drops the flock. The lock file stays on disk: if it were
        // deleted, a waiting writer could hold the old file while a newcomer locks a new one of
        // the same name.
        if (fd_ >= 0) ::close(fd_);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values other than EOF, which bytes above 127
        // would give where char is signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

IniDocument IniDocument::Parse(std::string_view text)
{
    IniDocument document;
    // With the mark left in place, a section header on the first line would not start with '[' and
    // its section would not be found.
    if (text.starts_with("\xEF\xBB\xBF")) {
        document.bom_ = true;
        text.remove_prefix(3);
    }
    // A single CRLF anywhere makes Serialize end all lines with CRLF.
    if (text.find("\r\n") != std::string_view::npos) document.newline_ = "\r\n";
    while (!text.empty()) {
        size_t end = text.find('\n');
        // Without a further '\n', end is npos: substr takes the rest and the loop stops after this
        // line. A final '\n' adds no empty line, so "a\nb\n" gives two lines.
        std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

        Line line;
        line.text = std::string(raw);
        std::string_view body = Trim(raw);
        if (body.starts_with('[')) {
            size_t close = body.find(']');
            line.kind = Line::Kind::Section;
            // In "[ab]" close is 3, so two characters are taken. Text after ']' is ignored, and a
            // header without ']' takes the rest of the line as its name.
            line.name = std::string(Trim(body.substr(1, close == npos ? npos : close - 1)));
        } else if (!body.empty() && body.front() != ';') {
            size_t equals = body.find('=');
            // Only the first '=' splits: "a=b=c" is key a with value b=c. A line without one stays
            // Other, kept in the text but unseen by lookups.
            if (equals != npos) {
                line.kind = Line::Kind::Entry;
                line.name = std::string(Trim(body.substr(0, equals)));
                line.value = Unquote(Trim(body.substr(equals + 1)));
            }
        }
        document.lines_.push_back(std::move(line));
    }
    return document;
}

// Ends each line with the document's one newline style, so mixed line ends become uniform and a
// last line without a line end gains one.
std::string IniDocument::Serialize() const
{
    std::string out;
    if (bom_) out = "\xEF\xBB\xBF";
    for (const auto& line : lines_) {
        out += line.text;
        out += newline_;
    }
    return out;
}

size_t IniDocument::FindSection(std::string_view section) const
{
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Line::Kind::Section && EqualsNoCase(lines_[i].name, section)) return i;
    }
    return npos;
}

size_t IniDocument::SectionEnd(size_t sectionLine) const
{
    size_t i = sectionLine + 1;
    while (i < lines_.size() && lines_[i].kind != Line::Kind::Section) ++i;
    return i;
}

size_t IniDocument::FindEntry(size_t sectionLine, std::string_view key) const
{
    // Stopping at the next header keeps keys of later sections out, even those of a second section
    // with the same name.
    size_t end = SectionEnd(sectionLine);
    for (size_t i = sectionLine + 1; i < end; ++i) {
        if (lines_[i].kind == Line::Kind::Entry && EqualsNoCase(lines_[i].name, key)) return i;
    }
    return npos;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const
{
    size_t s = FindSection(section);
    if (s == npos) return std::nullopt;
    size_t e = FindEntry(s, key);
    if (e == npos) return std::nullopt;
    return lines_[e].value;
}

bool IniDocument::Storable(std::string_view section, std::string_view key, std::string_view value)
{
    constexpr std::string_view kLineBreaks = "\r\n";
    for (std::string_view text : {section, key, value}) {
        if (text.find_first_of(kLineBreaks) != npos) return false;
    }
    if (section.find(']') != npos) return false;
    // The key is judged trimmed, as Set stores it, so " ;x" is refused just like ";x".
    const std::string_view name = Trim(key);
    return !name.empty() && name.find('=') == npos && name.front() != '[' && name.front() != ';';
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value)
{
    if (!Storable(section, key, value)) return false;
    Line entry;
    entry.kind = Line::Kind::Entry;
    entry.name = std::string(Trim(key));
    entry.value = std::string(value);
    entry.text = entry.name + "=" + entry.value;

    size_t s = FindSection(section);
    // A missing section goes at the end of the document, header first, so that the new entry falls
    // under it.
    if (s == npos) {
        Line header;
        header.kind = Line::Kind::Section;
        header.name = std::string(section);
        header.text = "[" + header.name + "]";
        lines_.push_back(std::move(header));
        lines_.push_back(std::move(entry));
        return true;
    }
    if (size_t e = FindEntry(s, key); e != npos) {
        // The whole line is replaced: spacing around '=' and the old spelling of the key give way
        // to the new text.
        lines_[e] = std::move(entry);
        return true;
    }
    // After the section's last entry, so blank lines between sections stay.
    size_t insertAt = s + 1;
    // Comments count as content here, only blank lines are passed over. With "[A]", "x=1", "",
    // "[B]" the loop leaves insertAt at 2, so the new entry lands before the blank line.
    for (size_t i = s + 1, end = SectionEnd(s); i < end; ++i) {
        if (lines_[i].kind == Line::Kind::Entry || !Trim(lines_[i].text).empty()) insertAt = i + 1;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
    return true;
}

bool IniDocument::Erase(std::string_view section, std::string_view key)
{
    size_t s = FindSection(section);
    if (s == npos) return false;
    size_t e = FindEntry(s, key);
    if (e == npos) return false;
    // Only the first match goes; a duplicate key further down then becomes the one that Get finds.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(e));
    return true;
}

bool IniDocument::EraseSection(std::string_view section)
{
    size_t s = FindSection(section);
    if (s == npos) return false;
    // Takes the header and everything up to the next header, comments and blank lines included.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(s),
                 lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(s)));
    return true;
}

bool IniDocument::HasSection(std::string_view section) const
{
    return FindSection(section) != npos;
}

// Names come in order of first appearance and in the spelling used there; later ones differing
// only in case are left out.
std::vector<std::string> IniDocument::Sections() const
{
    std::vector<std::string> names;
    for (const auto& line : lines_) {
        if (line.kind != Line::Kind::Section) continue;
        bool seen = false;
        for (const auto& name : names) seen = seen || EqualsNoCase(name, line.name);
        if (!seen) names.push_back(line.name);
    }
    return names;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const
{
    std::vector<std::string> names;
    size_t s = FindSection(section);
    if (s == npos) return names;
    for (size_t i = s + 1, end = SectionEnd(s); i < end; ++i) {
        if (lines_[i].kind != Line::Kind::Entry) continue;
        bool seen = false;
        for (const auto& name : names) seen = seen || EqualsNoCase(name, lines_[i].name);
        if (!seen) names.push_back(lines_[i].name);
    }
    return names;
}

namespace profile {

IniDocument Load(const std::filesystem::path& file)
{
    auto text = ReadWholeFile(file);
    // Parse copies what it keeps, so the document does not depend on text after the return.
    return IniDocument::Parse(text ? *text : std::string_view{});
}

std::optional<std::string> Read(const std::filesystem::path& file, std::string_view section, std::string_view key)
{
    return Load(file).Get(section, key);
}

// The default stands in for a missing key only; a key present with an empty value gives an empty
// string.
std::string GetString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                      std::string_view defaultValue)
{
    auto value = Read(file, section, key);
    return value ? *value : std::string(defaultValue);
}

long long GetInt(const std::filesystem::path& file, std::string_view section, std::string_view key,
                 long long defaultValue)
{
    return IntValue(Read(file, section, key), defaultValue);
}

long long IntValue(const std::optional<std::string>& value, long long defaultValue)
{
    if (!value) return defaultValue;
    std::string_view text = Trim(*value);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long long result = 0;
    for (char c : text) {
        // The first non-digit ends the number: "-12abc" gives -12, "abc" gives 0.
        if (c < '0' || c > '9') break;
        // Up to this bound, result * 10 + 9 still fits a long long. Beyond it the remaining digits
        // are ignored instead of overflowing.
        if (result > (__LONG_LONG_MAX__ - 9) / 10) break;
        result = result * 10 + (c - '0');
    }
    return negative ? -result : result;
}

std::vector<std::string> Sections(const std::filesystem::path& file)
{
    return Load(file).Sections();
}

std::vector<std::string> Keys(const std::filesystem::path& file, std::string_view section)
{
    return Load(file).Keys(section);
}

bool Write(const std::filesystem::path& file, std::string_view section, std::string_view key,
           std::string_view value, mode_t newFileMode, ModeRule rule)
{
    // Checked before Update, so a refused write neither creates a lock file nor reads the INI
    // file.
    if (!IniDocument::Storable(section, key, value)) return false;
    return Update(
        file, [&](IniDocument& document) { return document.Set(section, key, value); }, newFileMode, rule);
}

bool Erase(const std::filesystem::path& file, std::string_view section, std::string_view key, mode_t newFileMode,
           ModeRule rule)
{
    // Update also returns false when the key was not there. The second read tells the cases apart:
    // key absent counts as success, key still present means the write failed.
    return Update(
               file, [&](IniDocument& document) { return document.Erase(section, key); }, newFileMode, rule) ||
           !Read(file, section, key).has_value();
}

bool EraseSection(const std::filesystem::path& file, std::string_view section)
{
    return Update(file, [&](IniDocument& document) { return document.EraseSection(section); }) ||
           !Load(file).HasSection(section);
}

namespace detail {

// The function pointer and its context carry whatever callable the Update template was given. The
// callable must not write the same file itself: a second WriteLock opens the lock file anew and
// would wait for this one for ever.
bool UpdateWith(const std::filesystem::path& file, bool (*edit)(IniDocument&, void*), void* context,
                mode_t newFileMode, ModeRule rule)
{
    // Like the Windows functions, a write creates the file but not its folder.
    if (file.empty()) return false;
    // Taken before Load and held until the file is replaced. Otherwise two writers could start
    // from the same old text, and the later one would undo the other's edit.
    WriteLock lock(file);
    IniDocument document = Load(file);
    if (!edit(document, context)) return false;
    return WriteFileAtomically(file, document.Serialize(), newFileMode, nullptr, rule);
}

}  // namespace detail

}  // namespace profile

}  // namespace platform
