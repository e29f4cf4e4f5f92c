/*
 * Grants the single allow entry of an SDDL string to a file or folder by editing its POSIX access
 * lists. The string is parsed and its SID mapped to a trustee first, so bad text fails before the
 * path is looked at. Then a tree of nodes is built for the path, and security is set on the nodes
 * the tree hands out. A node turns the Windows rights into rwx bits, edits copies of its lists in
 * memory and writes them back at the end. Failures are logged where they occur and reach the
 * caller as AU_E_SECURITY.
 */
#include "src/admutil/access_control.h"

#include <sys/acl.h>
#include <sys/stat.h>
#include <acl/libacl.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/profile.h"
#include "src/admutil/qunbcladmutil.h"
#include "src/shared/comlib_log.h"

namespace admutil {

namespace {

// Entry types.
constexpr uint8_t kAccessAllowed = 0;
constexpr uint8_t kAccessAllowedCompound = 4;
constexpr uint8_t kAccessAllowedObject = 5;
constexpr uint8_t kAccessAllowedCallback = 9;
constexpr uint8_t kAccessAllowedCallbackObject = 11;

// Entry flags.
constexpr uint8_t kObjectInherit = 0x01;
constexpr uint8_t kContainerInherit = 0x02;
constexpr uint8_t kInheritOnly = 0x08;

// Descriptor control bits.
constexpr uint16_t kDaclPresent = 0x0004;
constexpr uint16_t kSaclPresent = 0x0010;
constexpr uint16_t kDaclAutoInheritRequest = 0x0100;
constexpr uint16_t kSaclAutoInheritRequest = 0x0200;
constexpr uint16_t kDaclAutoInherited = 0x0400;
constexpr uint16_t kSaclAutoInherited = 0x0800;
constexpr uint16_t kDaclProtected = 0x1000;
constexpr uint16_t kSaclProtected = 0x2000;
constexpr uint16_t kSelfRelative = 0x8000;
// The union of the six auto-inherit and protected bits above, 0x0100 to 0x2000. For "D:P(...)" the
// descriptor control is 0x8000 | 0x1000 | 0x0004 = 0x9004, and this mask leaves 0x1000.
constexpr uint16_t kInheritanceControl = 0x3F00;

// Rights.
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kGenericExecute = 0x20000000u;
constexpr uint32_t kGenericAll = 0x10000000u;
constexpr uint32_t kFileReadData = 0x0001;
constexpr uint32_t kFileWriteData = 0x0002;
constexpr uint32_t kFileAppendData = 0x0004;
constexpr uint32_t kFileExecute = 0x0020;

// One SDDL letter code and its number. The same letters can mean different things by field, so the
// table has to match the field: "FA" is 0x80 among the entry flags and 0x001F01FF among the
// rights.
struct Code {
    const char* text;
    uint32_t value;
};

// Matched against the whole type field, not as a prefix. Otherwise "A" would also match the start
// of "AU" and "AL".
constexpr Code kAceTypes[] = {
    {"A", 0}, {"D", 1}, {"AU", 2}, {"AL", 3}, {"OA", 5}, {"OD", 6}, {"OU", 7}, {"OL", 8},
    {"XA", 9}, {"XD", 10}, {"ZA", 11}, {"XU", 13}, {"ML", 0x11}, {"RA", 0x12}, {"SP", 0x13}, {"SU", 0x14},
};

constexpr Code kAceFlags[] = {
    {"OI", 0x01}, {"CI", 0x02}, {"NP", 0x04}, {"IO", 0x08}, {"ID", 0x10}, {"SA", 0x40}, {"FA", 0x80},
};

// Read as prefixes, one after another, by ReadCode. That works in any table order because each
// code is two letters long, so no code can be the start of another.
constexpr Code kRights[] = {
    {"GA", 0x10000000}, {"GR", 0x80000000}, {"GW", 0x40000000}, {"GX", 0x20000000}, {"RC", 0x00020000},
    {"SD", 0x00010000}, {"WD", 0x00040000}, {"WO", 0x00080000}, {"RP", 0x00000010}, {"WP", 0x00000020},
    {"CC", 0x00000001}, {"DC", 0x00000002}, {"LC", 0x00000004}, {"SW", 0x00000008}, {"LO", 0x00000080},
    {"DT", 0x00000040}, {"CR", 0x00000100}, {"FA", 0x001F01FF}, {"FR", 0x00120089}, {"FW", 0x00120116},
    {"FX", 0x001200A0}, {"KA", 0x000F003F}, {"KR", 0x00020019}, {"KW", 0x00020006}, {"KX", 0x00020019},
};

// A two-letter SDDL name for a well-known SID. ParseSidAt moves on by exactly two characters after
// a match, so a longer alias could not be added here without changing that step.
struct Alias {
    const char* alias;
    const char* sid;
};

constexpr Alias kSidAliases[] = {
    {"WD", "S-1-1-0"},      {"CO", "S-1-3-0"},      {"CG", "S-1-3-1"},      {"OW", "S-1-3-4"},
    {"NU", "S-1-5-2"},      {"IU", "S-1-5-4"},      {"SU", "S-1-5-6"},      {"AN", "S-1-5-7"},
    {"ED", "S-1-5-9"},      {"PS", "S-1-5-10"},     {"AU", "S-1-5-11"},     {"RC", "S-1-5-12"},
    {"SY", "S-1-5-18"},     {"LS", "S-1-5-19"},     {"NS", "S-1-5-20"},     {"BA", "S-1-5-32-544"},
    {"BU", "S-1-5-32-545"}, {"BG", "S-1-5-32-546"}, {"PU", "S-1-5-32-547"}, {"AO", "S-1-5-32-548"},
    {"SO", "S-1-5-32-549"}, {"PO", "S-1-5-32-550"}, {"BO", "S-1-5-32-551"}, {"RE", "S-1-5-32-552"},
    {"RU", "S-1-5-32-554"}, {"RD", "S-1-5-32-555"}, {"NO", "S-1-5-32-556"}, {"AC", "S-1-15-2-1"},
};

// A single-pass parser over the text, with at_ as the read position that its methods share. It
// holds a view of the text and a reference to the caller's error, so both must outlive it. Parse
// is meant to be called once per object, since at_ is not set back.
class SddlParser {
public:
    SddlParser(std::string_view text, SddlError& error) : text_(text), error_(error) {}

    // Takes the parts O:, G:, D: and S: in any order, each at most once. Owner and group are
    // checked and dropped, and the system list leaves only its control bits behind. Empty text
    // gives a descriptor without a DACL, which is not an error at this level.
    std::optional<SddlDescriptor> Parse()
    {
        SddlDescriptor descriptor;
        descriptor.control = kSelfRelative;
        bool seen[4] = {};
        while (!AtEnd()) {
            const std::string_view tag = text_.substr(at_, 2);
            const int part = tag == "O:" ? 0 : tag == "G:" ? 1 : tag == "D:" ? 2 : tag == "S:" ? 3 : -1;
            if (part < 0 || seen[part]) return Fail(SddlError::InvalidParameter);
            seen[part] = true;
            at_ += 2;
            if (part < 2) {
                std::string owner;
                // ParseSidAt has already recorded the error, so an empty result is enough here.
                if (!ParseSidAt(at_, owner)) return std::nullopt;
                continue;
            }
            // Flags stand between the tag and the first entry. For "D:PAI(...)" this yields 0x1000
            // | 0x0400 = 0x1400 and leaves at_ on the parenthesis.
            const uint16_t control = ReadAclFlags(part == 2);
            std::vector<SddlAce> aces;
            while (!AtEnd() && text_[at_] == '(') {
                SddlAce ace;
                if (!ReadAce(ace)) return std::nullopt;
                aces.push_back(std::move(ace));
            }
            descriptor.control |= control;
            if (part == 2) {
                // Set even when no entry follows, so an empty DACL ("D:") can be told apart from
                // an absent one.
                descriptor.hasDacl = true;
                descriptor.control |= kDaclPresent;
                descriptor.dacl = std::move(aces);
            } else {
                descriptor.control |= kSaclPresent;
            }
        }
        return descriptor;
    }

private:
    // Also skips white space, so blanks may stand between parts and between entries. Inside an
    // entry nothing skips them, and a blank there makes the field invalid.
    bool AtEnd()
    {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
        return at_ >= text_.size();
    }

    std::nullopt_t Fail(SddlError error)
    {
        Refuse(error);
        return std::nullopt;
    }

    // Keeps the first error, so a caller further up cannot replace the precise reason with a
    // general one. The constant false result lets callers record and return in one statement.
    bool Refuse(SddlError error)
    {
        if (error_ == SddlError::None) error_ = error;
        return false;
    }

    // Takes one code off the front of `field` and puts its number in `value`. Callers loop until
    // the field is empty: "OICI" gives 0x01, then 0x02. On no match the field is left as it was.
    template <size_t N>
    bool ReadCode(const Code (&table)[N], std::string_view& field, uint32_t& value)
    {
        for (const Code& code : table) {
            const size_t length = std::strlen(code.text);
            if (field.substr(0, length) == code.text) {
                value = code.value;
                field.remove_prefix(length);
                return true;
            }
        }
        return false;
    }

    // Reads flags until something else comes up. An unknown letter is not refused here; it stops
    // the loop, and Parse then refuses it because it is neither an entry nor a part tag.
    uint16_t ReadAclFlags(bool dacl)
    {
        uint16_t control = 0;
        for (;;) {
            const std::string_view rest = text_.substr(at_);
            if (rest.starts_with("P")) {
                control |= dacl ? kDaclProtected : kSaclProtected;
                at_ += 1;
            } else if (rest.starts_with("AI")) {
                control |= dacl ? kDaclAutoInherited : kSaclAutoInherited;
                at_ += 2;
            } else if (rest.starts_with("AR")) {
                control |= dacl ? kDaclAutoInheritRequest : kSaclAutoInheritRequest;
                at_ += 2;
            } else {
                return control;
            }
        }
    }

    // An alias or "S-1-…" at `position`.
    bool ParseSidAt(size_t& position, std::string& sid)
    {
        const std::string_view rest = text_.substr(position);
        // Tested before the aliases. The scan takes digits and dashes only, so in
        // "O:S-1-5-18G:..." it stops at the "G" of the next part.
        if (rest.starts_with("S-")) {
            size_t end = 2;
            while (end < rest.size() && (std::isdigit(static_cast<unsigned char>(rest[end])) || rest[end] == '-'))
                ++end;
            sid = std::string(rest.substr(0, end));
            if (!IsSidText(sid)) return Refuse(SddlError::InvalidParameter);
            // The position moves only on success; on a refusal it still points at the start of the
            // SID.
            position += end;
            return true;
        }
        for (const Alias& alias : kSidAliases) {
            if (rest.starts_with(alias.alias)) {
                sid = alias.sid;
                position += 2;
                return true;
            }
        }
        // Text that is neither a literal SID nor a listed alias is reported as an unmapped name,
        // not as bad syntax.
        return Refuse(SddlError::NoneMapped);
    }

    static bool IsSidText(std::string_view sid)
    {
        // S-1-<authority>-<sub>…, at least one sub-authority.
        if (!sid.starts_with("S-1-")) return false;
        // Counts the authority together with the sub-authorities, so 2 to 16 numbers mean 1 to 15
        // sub-authorities. "S-1-5-32-544" counts three: 5, 32 and 544. Characters are not checked
        // here, since the caller has already limited them to digits and dashes.
        int numbers = 0;
        size_t start = 4;
        while (start <= sid.size()) {
            size_t end = sid.find('-', start);
            if (end == std::string_view::npos) end = sid.size();
            // An empty number comes from a doubled or trailing dash. Ten digits are enough for a
            // 32-bit value, though the value itself is not compared here; SubAuthority does that
            // for the SIDs whose number is used.
            if (end == start || end - start > 10) return false;
            ++numbers;
            start = end + 1;
        }
        return numbers >= 2 && numbers <= 16;
    }

    static bool IsGuidText(std::string_view text)
    {
        // The form without braces, 8-4-4-4-12 hex digits, which puts the dashes at 8, 13, 18 and
        // 23.
        if (text.size() != 36) return false;
        for (size_t i = 0; i < text.size(); ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
        }
        return true;
    }

    // "(type;flags;rights;object;inherited object;sid[;condition])"
    bool ReadAce(SddlAce& ace)
    {
        ++at_;  // "("
        std::string_view fields[6];
        // Five fields end in a semicolon. The SID is not cut out as a field, because it ends at
        // either ";" or ")"; ParseSidAt reads it in place and finds its end.
        for (int i = 0; i < 5; ++i) {
            const size_t end = text_.find(';', at_);
            if (end == std::string_view::npos) return Refuse(SddlError::InvalidParameter);
            fields[i] = text_.substr(at_, end - at_);
            at_ = end + 1;
        }
        const Code* type = nullptr;
        for (const Code& code : kAceTypes) {
            if (fields[0] == code.text) type = &code;
        }
        if (type == nullptr) return Refuse(SddlError::InvalidParameter);
        ace.type = static_cast<uint8_t>(type->value);
        uint32_t value = 0;
        for (std::string_view flags = fields[1]; !flags.empty();) {
            if (!ReadCode(kAceFlags, flags, value)) return Refuse(SddlError::InvalidParameter);
            ace.flags |= static_cast<uint8_t>(value);
        }
        if (!ReadRights(fields[2], ace.mask)) return Refuse(SddlError::InvalidParameter);
        // Only the object entry types may name GUIDs. For the others both fields have to be empty,
        // as in "(A;;FA;;;BA)".
        const bool objectType = ace.type == 5 || ace.type == 6 || ace.type == 7 || ace.type == 8 || ace.type == 11;
        for (int i = 3; i < 5; ++i) {
            if (!fields[i].empty() && (!objectType || !IsGuidText(fields[i])))
                return Refuse(SddlError::InvalidParameter);
        }
        if (!ParseSidAt(at_, ace.sid)) return false;
        if (at_ < text_.size() && text_[at_] == ';') {
            // A callback entry's condition: read over, balanced parentheses.
            ++at_;
            // Counts nested parentheses so that the one closing the entry is found. In ";(a &&
            // (b)))" the depth goes 1, 2, 1, 0, and the last ")" at depth 0 ends the entry. Text
            // that runs out first is refused by the check below.
            int depth = 0;
            while (at_ < text_.size() && !(depth == 0 && text_[at_] == ')')) {
                if (text_[at_] == '(') ++depth;
                if (text_[at_] == ')') --depth;
                ++at_;
            }
        }
        if (at_ >= text_.size() || text_[at_] != ')') return Refuse(SddlError::InvalidParameter);
        ++at_;
        return true;
    }

    // Rights are either one number or a run of letter codes, not a mix. An empty field is valid
    // and gives mask 0. "FRFW" becomes 0x00120089 | 0x00120116 = 0x0012019F.
    bool ReadRights(std::string_view field, uint32_t& mask)
    {
        mask = 0;
        if (field.empty()) return true;
        if (std::isdigit(static_cast<unsigned char>(field.front()))) {
            const std::string digits(field);
            char* end = nullptr;
            errno = 0;
            // Base 0 accepts hexadecimal with 0x, octal with a leading 0, and decimal. The first
            // character is known to be a digit, so strtoull never sees the sign or leading blank
            // it would otherwise accept. The check below refuses trailing text and values beyond
            // 32 bits.
            const unsigned long long value = std::strtoull(digits.c_str(), &end, 0);
            if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFull) return false;
            mask = static_cast<uint32_t>(value);
            return true;
        }
        while (!field.empty()) {
            uint32_t value = 0;
            if (!ReadCode(kRights, field, value)) return false;
            mask |= value;
        }
        return true;
    }

    std::string_view text_;
    SddlError& error_;
    size_t at_ = 0;
};

const char* SddlErrorText(SddlError error)
{
    switch (error) {
    case SddlError::InvalidParameter: return "invalid parameter.";
    case SddlError::UnknownRevision: return "unknown revision.";
    case SddlError::NoneMapped: return "none mapped.";
    default: return "unknown error.";
    }
}

uint32_t SddlErrorCode(SddlError error)
{
    // The system errors that the conversion reports.
    switch (error) {
    case SddlError::InvalidParameter: return 87;
    case SddlError::UnknownRevision: return 1305;
    case SddlError::NoneMapped: return 1332;
    default: return 0;
    }
}

// The number after `prefix`, provided nothing else follows it: "S-1-22-1-1000" with prefix
// "S-1-22-1-" gives 1000.
std::optional<uint32_t> SubAuthority(std::string_view sid, std::string_view prefix)
{
    if (!sid.starts_with(prefix)) return std::nullopt;
    const std::string digits(sid.substr(prefix.size()));
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    errno = 0;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, 10);
    // 0xFFFFFFFF is left out because, as a uid or gid, it is -1, the value that means no id.
    if (errno != 0 || value > 0xFFFFFFFEull) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// The rwx bits that the access mask grants.
acl_perm_t Permissions(uint32_t mask, bool container)
{
    // Any one of the listed bits is enough. FR (0x00120089) contains 0x0001 and gives r; FW
    // (0x00120116) contains 0x0002 and 0x0004 and gives w. A mask with none of them, such as RC
    // alone, gives no permission.
    const bool read = (mask & (kGenericRead | kGenericAll | kFileReadData)) != 0;
    const bool write = (mask & (kGenericWrite | kGenericAll | kFileWriteData | kFileAppendData)) != 0;
    const bool execute = (mask & (kGenericExecute | kGenericAll | kFileExecute)) != 0;
    acl_perm_t permissions = 0;
    if (read) permissions |= ACL_READ;
    if (write) permissions |= ACL_WRITE;
    // On a folder, read alone lists names but does not let the entries be reached, so read brings
    // the search bit with it: FR is r-- on a file and r-x on a folder.
    if (execute || (container && read)) permissions |= ACL_EXECUTE;
    return permissions;
}

// An access list being edited; freed with the object.
class AclList {
public:
    // Takes ownership of the list. Null is allowed and stands for a failed read, which callers
    // test through Get().
    explicit AclList(acl_t acl = nullptr) : acl_(acl) {}
    ~AclList()
    {
        if (acl_ != nullptr) acl_free(acl_);
    }
    AclList(const AclList&) = delete;
    AclList& operator=(const AclList&) = delete;
    AclList(AclList&& other) noexcept : acl_(other.acl_) { other.acl_ = nullptr; }
    AclList& operator=(AclList&& other) noexcept
    {
        // Swapping hands the old list to `other`, whose destructor frees it, so nothing leaks and
        // nothing is freed twice.
        std::swap(acl_, other.acl_);
        return *this;
    }

    acl_t Get() const { return acl_; }
    // For libacl calls that may move the list when it grows, such as acl_create_entry and
    // acl_calc_mask. They store the new address through this pointer; a copy taken earlier with
    // Get() may then be stale.
    acl_t* Address() { return &acl_; }
    // -1 without a list, 0 for an empty one. A folder that has no default list reads as empty, not
    // as null, and SetSecurity relies on the difference.
    int EntryCount() const { return acl_ != nullptr ? acl_entries(acl_) : -1; }

private:
    acl_t acl_;
};

// The entry of a tag (and qualifier for named entries); nullptr when absent.
acl_entry_t FindEntry(acl_t acl, acl_tag_t tag, uint32_t id)
{
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t entryTag;
        if (acl_get_tag_type(entry, &entryTag) != 0 || entryTag != tag) continue;
        // The owner, group, other and mask entries occur once in a list and carry no id, so the
        // tag alone identifies them and `id` is ignored.
        if (tag != ACL_USER && tag != ACL_GROUP) return entry;
        void* qualifier = acl_get_qualifier(entry);
        if (qualifier == nullptr) continue;
        // The qualifier is a copy that libacl allocated, so the id is taken out before the copy is
        // freed.
        const uint32_t entryId = *static_cast<uint32_t*>(qualifier);
        acl_free(qualifier);
        if (entryId == id) return entry;
    }
    return nullptr;
}

// Sets the entry's rights: a named entry takes exactly `permissions`, the
// owner and group entries keep what they had and gain them.
bool GrantEntry(acl_t* acl, acl_tag_t tag, uint32_t id, acl_perm_t permissions)
{
    acl_entry_t entry = FindEntry(*acl, tag, id);
    const bool named = tag == ACL_USER || tag == ACL_GROUP;
    if (entry == nullptr) {
        // The tag has to be set before the qualifier, since libacl accepts a qualifier only on a
        // named user or group entry.
        if (acl_create_entry(acl, &entry) != 0 || acl_set_tag_type(entry, tag) != 0) return false;
        if (named && acl_set_qualifier(entry, &id) != 0) return false;
    }
    acl_permset_t set;
    if (acl_get_permset(entry, &set) != 0) return false;
    // Clearing first makes the named entry exact: an old rw- granted r becomes r--. The owner
    // entry skips this, so rw- granted r stays rw-.
    if (named && acl_clear_perms(set) != 0) return false;
    for (acl_perm_t bit : {ACL_READ, ACL_WRITE, ACL_EXECUTE}) {
        if ((permissions & bit) != 0 && acl_add_perm(set, bit) != 0) return false;
    }
    return acl_set_permset(entry, set) == 0;
}

// The entries that stand for the trustee on this object.
struct Target {
    acl_tag_t tag;
    uint32_t id;
};

std::vector<Target> TargetsOf(const Trustee& trustee, const std::filesystem::path& object, bool container)
{
    switch (trustee.kind) {
    case TrusteeKind::User: return {{ACL_USER, trustee.id}};
    case TrusteeKind::Group: return {{ACL_GROUP, trustee.id}};
    case TrusteeKind::Owner: return {{ACL_USER_OBJ, 0}};
    case TrusteeKind::OwningGroup: return {{ACL_GROUP_OBJ, 0}};
    // No targets means there is nothing to grant. The caller treats this as success, not as a
    // failure.
    case TrusteeKind::Administrators: return {};
    case TrusteeKind::AllUsers: {
        // Never everyone: the owner, and the group of a shared folder.
        const std::filesystem::path folder = container ? object : object.parent_path();
        if (IsGroupSharedFolder(folder)) return {{ACL_USER_OBJ, 0}, {ACL_GROUP_OBJ, 0}};
        return {{ACL_USER_OBJ, 0}};
    }
    }
    return {};
}

// A default list to edit: the folder's own, or one made from the base
// entries of its access list.
bool StartDefaultList(const AclList& access, AclList& defaults)
{
    if (defaults.EntryCount() > 0) return true;
    // A valid default list needs the owner, group and other entries, so a list with nothing but
    // the new grant would be refused. A folder with rwxr-x--- starts with just those three rights
    // here.
    AclList fresh(acl_init(3));
    if (fresh.Get() == nullptr) return false;
    for (acl_tag_t tag : {ACL_USER_OBJ, ACL_GROUP_OBJ, ACL_OTHER}) {
        acl_entry_t source = FindEntry(access.Get(), tag, 0);
        acl_entry_t copy;
        if (source == nullptr || acl_create_entry(fresh.Address(), &copy) != 0 || acl_copy_entry(copy, source) != 0)
            return false;
    }
    // The replaced list ends up in `fresh` and is freed on return.
    defaults = std::move(fresh);
    return true;
}

// Recomputes the mask entry, which the named and group entries need, and
// checks the list. A list of the three base entries stays without mask.
bool Complete(AclList& acl)
{
    bool extended = false;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl.Get(), which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (acl_get_tag_type(entry, &tag) == 0 && (tag == ACL_USER || tag == ACL_GROUP || tag == ACL_MASK))
            extended = true;
    }
    // The mask becomes the union of the named entries and the owning group. With group r-- and a
    // named user rw-, it is rw-; a mask left at r-- would hold back the user's write.
    if (extended && acl_calc_mask(acl.Address()) != 0) return false;
    return acl_valid(acl.Get()) == 0;
}

}  // namespace

bool IsGroupSharedFolder(const std::filesystem::path& folder)
{
    struct stat status {};
    // Both bits are needed: mode 2775 counts as shared, while 0775 and 2755 do not. A path that
    // cannot be read counts as not shared.
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && (status.st_mode & S_ISGID) != 0 &&
           (status.st_mode & S_IWGRP) != 0;
}

std::optional<SddlDescriptor> ParseSddl(std::string_view text, SddlError& error)
{
    // Cleared first because the parser records an error only while the value is None; a leftover
    // value would hide the new one.
    error = SddlError::None;
    return SddlParser(text, error).Parse();
}

std::optional<Trustee> MapTrustee(std::string_view sid)
{
    // Everyone, authenticated users, the built-in users group and interactive users are treated
    // alike. A SID can be well formed and still have no trustee: "NS" parses to S-1-5-20 and
    // yields nothing here.
    if (sid == "S-1-1-0" || sid == "S-1-5-11" || sid == "S-1-5-32-545" || sid == "S-1-5-4")
        return Trustee{TrusteeKind::AllUsers, 0};
    if (sid == "S-1-5-18" || sid == "S-1-5-32-544") return Trustee{TrusteeKind::Administrators, 0};
    if (sid == "S-1-3-0") return Trustee{TrusteeKind::Owner, 0};
    if (sid == "S-1-3-1") return Trustee{TrusteeKind::OwningGroup, 0};
    // The SIDs that stand for Unix users and groups.
    if (auto uid = SubAuthority(sid, "S-1-22-1-")) return Trustee{TrusteeKind::User, *uid};
    if (auto gid = SubAuthority(sid, "S-1-22-2-")) return Trustee{TrusteeKind::Group, *gid};
    return std::nullopt;
}

bool parseSDDL(const char* sddl, AceToAdd& out)
{
    auto fail = [] {
        COMLIB_LOG(L'e', 0, "parseSDDL failed");
        return false;
    };
    SddlError error = SddlError::None;
    std::optional<SddlDescriptor> descriptor;
    if (sddl != nullptr) descriptor = ParseSddl(sddl, error);
    else error = SddlError::InvalidParameter;
    std::optional<Trustee> trustee;
    // Mapped only when there is exactly one entry. With another count the trustee stays empty and
    // no error is set, and the count check further down returns before the trustee is used.
    if (descriptor && descriptor->dacl.size() == 1) {
        trustee = MapTrustee(descriptor->dacl.front().sid);
        if (!trustee) error = SddlError::NoneMapped;
    }
    // Past this point the descriptor is present, because each way the parser can fail records an
    // error.
    if (error != SddlError::None) {
        COMLIB_LOG(L'e', SddlErrorCode(error), "SDDL parse error : ");
        COMLIB_LOG(L'e', SddlErrorCode(error), "%s", SddlErrorText(error));
        return fail();
    }
    if (!descriptor->hasDacl) {
        COMLIB_LOG(L'e', 0, "No DACL present in Security Descriptor.");
        return fail();
    }
    if (descriptor->dacl.size() != 1) {
        COMLIB_LOG(L'e', 0, "ACL contains %d ACEs, not supported.", static_cast<int>(descriptor->dacl.size()));
        return fail();
    }
    const SddlAce& ace = descriptor->dacl.front();
    switch (ace.type) {
    case kAccessAllowed: COMLIB_LOG(L'd', 0, "ACE type is ACCESS_ALLOWED_ACE_TYPE."); break;
    case kAccessAllowedObject: COMLIB_LOG(L'd', 0, "ACE type is ACCESS_ALLOWED_OBJECT_ACE_TYPE."); break;
    case kAccessAllowedCallback: COMLIB_LOG(L'd', 0, "ACE type is ACCESS_ALLOWED_CALLBACK_ACE_TYPE."); break;
    case kAccessAllowedCallbackObject:
        COMLIB_LOG(L'd', 0, "ACE type is ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE.");
        break;
    case kAccessAllowedCompound:
        COMLIB_LOG(L'e', 0, "ACE type is ACCESS_ALLOWED_COMPOUND_ACE_TYPE.");
        COMLIB_LOG(L'e', 0, "Can not get ACE information.");
        return fail();
    default: COMLIB_LOG(L'e', 0, "ACE is not an access allowed ACE, not supported."); return fail();
    }
    // `out` is written only after all checks have passed, so a failed call leaves the caller's
    // value untouched.
    out.accessMask = ace.mask;
    out.aceFlags = ace.flags;
    out.trustee = *trustee;
    out.control = descriptor->control;
    COMLIB_LOG(L'd', 0, "parseSDDL success: AccessMask 0x%08X AceFlags 0x%08X SdFlags 0x%08X ", out.accessMask,
               static_cast<unsigned>(out.aceFlags), static_cast<unsigned>(out.control));
    return true;
}

// Trailing slashes are dropped, but a lone "/" is kept. The parent is a plain pointer; a node is
// owned by its parent's child list, or by the tree if it is the root.
CNode::CNode(std::string path, CNode* parent) : path_(std::move(path)), parent_(parent)
{
    while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
    if (path_.empty()) COMLIB_LOG(L'e', 0, "Empty node name passed.");
    else COMLIB_LOG(L'd', 0, "Node : %s constructed.", path_.c_str());
}

CNode::~CNode()
{
    // Children go first, while their parent is still whole, and their log lines come before the
    // parent's.
    children_.clear();
    if (!path_.empty()) COMLIB_LOG(L'd', 0, "Node : %s destructed.", path_.c_str());
}

bool CFileNode::IsContainer() const
{
    struct stat status {};
    return ::stat(path_.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Builds the subtree below this node depth first. One entry that cannot be examined or listed
// fails the whole expansion, including an entry that disappears between the listing and its own
// lstat.
bool CFileNode::Expand()
{
    struct stat status {};
    // A link is not followed: it may lead out of the tree or round in a loop.
    if (::lstat(path_.c_str(), &status) != 0) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(errno), "FindFirstFile");
        return false;
    }
    // A link is a leaf, with one exception: the root may itself be a link to a folder, since the
    // caller named it. Files and other non-folders also end here, successfully.
    if (!S_ISDIR(status.st_mode) && !(parent_ == nullptr && IsContainer())) return true;
    std::error_code error;
    std::filesystem::directory_iterator it(path_, error);
    if (error) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(error.value()), "FindFirstFile");
        return false;
    }
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        auto child = std::make_unique<CFileNode>(it->path().string(), this);
        if (!child->Expand()) return false;
        children_.push_back(std::move(child));
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops as if
    // finished; only this check tells the two apart.
    if (error) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(error.value()), "FindNextFile");
        return false;
    }
    return true;
}

bool CFileNode::CanSetSecurity() const
{
    AclList acl(acl_get_file(path_.c_str(), ACL_TYPE_ACCESS));
    // Only a file system without access lists counts as unable. Other errors, such as a missing
    // path, return true so that SetSecurity meets them again and reports them.
    return acl.Get() != nullptr || (errno != ENOTSUP && errno != EOPNOTSUPP);
}

bool CFileNode::SetSecurity(const AceToAdd& ace)
{
    const bool container = IsContainer();
    AclList access(acl_get_file(path_.c_str(), ACL_TYPE_ACCESS));
    if (access.Get() == nullptr) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(errno), "GetFileSecurity");
        COMLIB_LOG(L'e', 0, "failed to get Security.");
        return false;
    }
    // The default list is read twice: one copy is edited, the other stays as it was for the
    // rollback at the end. Plain files have no default list, so both stay null for them.
    AclList oldDefaults(container ? acl_get_file(path_.c_str(), ACL_TYPE_DEFAULT) : nullptr);
    AclList defaults(container ? acl_get_file(path_.c_str(), ACL_TYPE_DEFAULT) : nullptr);
    if (container && (oldDefaults.Get() == nullptr || defaults.Get() == nullptr)) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(errno), "GetFileSecurity");
        COMLIB_LOG(L'e', 0, "failed to get Security.");
        return false;
    }

    const acl_perm_t permissions = Permissions(ace.accessMask, container);
    // On a folder, "OICI" edits both the access list and the default list, "OICIIO" only the
    // default list, and no flags only the access list. On a file the inherit flags have no effect,
    // and inherit-only does not stop the grant.
    const bool inherited = container && (ace.aceFlags & (kObjectInherit | kContainerInherit)) != 0;
    const bool ownList = (ace.aceFlags & kInheritOnly) == 0 || !container;
    const std::vector<Target> targets = TargetsOf(ace.trustee, path_, container);
    const bool editedDefaults = inherited && !targets.empty();
    // Has to run before the grants below, so that a new default list starts from the folder's
    // rights as they were.
    if (editedDefaults && !StartDefaultList(access, defaults)) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(errno), "InitializeAcl");
        COMLIB_LOG(L'e', 0, "failed to allocate ACL.");
        return false;
    }
    for (const Target& target : targets) {
        if (ownList && !GrantEntry(access.Address(), target.tag, target.id, permissions)) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(errno), "AddAccessAllowedAceEx");
            COMLIB_LOG(L'e', 0, "failed to arrange ACL.");
            return false;
        }
        if (editedDefaults && !GrantEntry(defaults.Address(), target.tag, target.id, permissions)) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(errno), "AddAccessAllowedAceEx");
            COMLIB_LOG(L'e', 0, "failed to arrange ACL.");
            return false;
        }
    }
    COMLIB_LOG(L'd', 0, "SD control flag to set : 0x%08X", static_cast<unsigned>(ace.control & kInheritanceControl));

    // Both lists are completed and checked before anything is written, so an invalid list leaves
    // the object unchanged.
    if (!Complete(access) || (editedDefaults && !Complete(defaults))) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(errno), "InitializeAcl");
        COMLIB_LOG(L'e', 0, "failed to arrange ACL.");
        return false;
    }
    // The default list first, so that a refused access list can put the
    // old default list back and leave the object as it was.
    if (editedDefaults && acl_set_file(path_.c_str(), ACL_TYPE_DEFAULT, defaults.Get()) != 0) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(errno), "SetFileSecurity");
        COMLIB_LOG(L'e', 0, "failed to set security.");
        return false;
    }
    if (acl_set_file(path_.c_str(), ACL_TYPE_ACCESS, access.Get()) != 0) {
        // Saved now because the restoring calls below can overwrite errno, and the log should name
        // the original failure.
        const int error = errno;
        if (editedDefaults) {
            // An empty old list means the folder had no default list, so going back means removing
            // the new one.
            if (oldDefaults.EntryCount() > 0) acl_set_file(path_.c_str(), ACL_TYPE_DEFAULT, oldDefaults.Get());
            else acl_delete_def_file(path_.c_str());
        }
        COMLIB_LOG(L'e', static_cast<uint32_t>(error), "SetFileSecurity");
        COMLIB_LOG(L'e', 0, "failed to set security.");
        return false;
    }
    COMLIB_LOG(L'd', 0, "set security for %s", path_.c_str());
    return true;
}

bool CRecursiveTree::Create(const std::string& path, std::string_view type, unsigned flags)
{
    // Dropping the old tree first makes a failed Create leave Next with nothing to return. Nodes
    // handed out earlier are destroyed here.
    root_.reset();
    next_ = nullptr;
    flags_ = flags;
    struct stat status {};
    if (!platform::EqualsNoCase(type, "file") || path.empty() || ::stat(path.c_str(), &status) != 0) return false;
    auto root = std::make_unique<CFileNode>(path, nullptr);
    // The whole tree is expanded before it is kept, so Create also returns false when a folder
    // below the root cannot be listed.
    if (!root->Expand()) return false;
    root_ = std::move(root);
    next_ = root_.get();
    return true;
}

// Returns the root once after a successful Create, then null. The tree keeps ownership, so the
// pointer is valid until the next Create or the tree's end.
CNode* CRecursiveTree::Next()
{
    CNode* current = next_;
    // Flags 0 walk the root alone; no caller asks for more.
    next_ = nullptr;
    return current;
}

int auAddACE(const char* path, const char* sddl)
{
    AceToAdd ace;
    if (!parseSDDL(sddl, ace)) return AU_E_SECURITY;
    CRecursiveTree tree;
    // The null test has to come first, because Create takes a std::string, which cannot be made
    // from a null pointer.
    if (path == nullptr || !tree.Create(path, "file", 0)) {
        COMLIB_LOG(L'e', 0, "Can not create an object tree for %s, type %s.", path != nullptr ? path : "(null)",
                   "file");
        return AU_E_SECURITY;
    }
    while (CNode* node = tree.Next()) {
        if (!node->CanSetSecurity()) {
            COMLIB_LOG(L'i', 0, "Object has no ability to set security.");
            // An object without access list support is skipped, not failed, so the call can return
            // AU_SUCCESS without having changed anything.
            continue;
        }
        if (!node->SetSecurity(ace)) {
            COMLIB_LOG(L'e', 0, "failed to set security for %s", node->Path().c_str());
            return AU_E_SECURITY;
        }
    }
    return AU_SUCCESS;
}

}  // namespace admutil
