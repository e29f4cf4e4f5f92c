#pragma once

// Access-list edits: one access-allowed entry, written as an SDDL string,
// granted to a file or folder through its POSIX access list.
//
// Trustees map to the POSIX entries as follows:
//   S-1-22-1-<uid>, S-1-22-2-<gid>     the named user or group entry
//   CO (creator owner), CG             the owner and owning-group entries
//   BA, SY (administrators, system)    nothing: root passes every check
//   WD, AU, BU, IU (all users)         the owner entry, and the owning group
//                                      when the folder is group-shared;
//                                      never the entry of all other users
// Rights: read (GR, GA, FILE_READ_DATA) → r, write (GW, GA, FILE_WRITE_DATA,
// FILE_APPEND_DATA) → w, execute (GX, GA, FILE_EXECUTE) → x; a folder that
// may be read may also be entered. A named entry of the trustee is replaced;
// the owner and group entries only ever gain rights. Entries that are
// inherited (OI, CI) also go into a folder's default access list, and IO
// keeps them out of the folder's own list.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace admutil {

// A folder shared by the members of its group: group-writable with the
// set-group-ID bit, as an installation makes its shared stores.
bool IsGroupSharedFolder(const std::filesystem::path& folder);

enum class SddlError { None, InvalidParameter, UnknownRevision, NoneMapped, Unknown };

struct SddlAce {
    uint8_t type = 0;
    uint8_t flags = 0;
    uint32_t mask = 0;
    std::string sid;  // "S-1-…"
};

struct SddlDescriptor {
    bool hasDacl = false;
    uint16_t control = 0;
    std::vector<SddlAce> dacl;
};

// The subset of SDDL that access-allowed edits need: owner and group parts
// (read over), the DACL and SACL with their flags and entries. Two-letter
// trustee aliases become their "S-1-…" form.
std::optional<SddlDescriptor> ParseSddl(std::string_view text, SddlError& error);

enum class TrusteeKind { AllUsers, Administrators, Owner, OwningGroup, User, Group };

struct Trustee {
    TrusteeKind kind = TrusteeKind::AllUsers;
    uint32_t id = 0;  // uid or gid of a named entry
};

// nullopt for a SID that means nothing on this system.
std::optional<Trustee> MapTrustee(std::string_view sid);

// What auAddACE takes from the SDDL string.
struct AceToAdd {
    uint32_t accessMask = 0;
    uint8_t aceFlags = 0;
    Trustee trustee;
    uint16_t control = 0;
};

// Parses and checks the string as auAddACE does, logging each refusal.
bool parseSDDL(const char* sddl, AceToAdd& out);

// A file-system object and, once expanded, everything below it.
class CNode {
public:
    CNode(std::string path, CNode* parent);
    virtual ~CNode();
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    virtual bool Expand() = 0;
    virtual bool IsContainer() const = 0;
    // Grants the entry; false after logging when the object is unchanged.
    virtual bool SetSecurity(const AceToAdd& ace) = 0;
    virtual bool CanSetSecurity() const = 0;

    const std::string& Path() const { return path_; }
    const std::vector<std::unique_ptr<CNode>>& Children() const { return children_; }

protected:
    std::string path_;
    CNode* parent_;
    std::vector<std::unique_ptr<CNode>> children_;
};

class CFileNode : public CNode {
public:
    using CNode::CNode;

    // A folder's entries, depth first; symbolic links are leaves.
    bool Expand() override;
    bool IsContainer() const override;
    bool SetSecurity(const AceToAdd& ace) override;
    // False when the file system keeps no access lists.
    bool CanSetSecurity() const override;
};

class CRecursiveTree {
public:
    // type "file" (any case) builds file nodes; the path must exist. With
    // flags 0 a walk returns the root alone.
    bool Create(const std::string& path, std::string_view type, unsigned flags);
    // The current node, then the walk moves on; nullptr at the end.
    CNode* Next();

private:
    std::unique_ptr<CNode> root_;
    CNode* next_ = nullptr;
    unsigned flags_ = 0;
};

int auAddACE(const char* path, const char* sddl);

}  // namespace admutil
