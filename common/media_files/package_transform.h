#pragma once

// The byte transform of the media package container: the form in which
// media packages (".am1x") and backups (".amb") are stored. A container is a
// MiniPOP archive whose bytes are reversed and substituted through a fixed
// table; reading applies the inverse table. The file keeps its length.

#include <cstdint>
#include <string>

enum class PackageTransformOutcome {
    Done,
    CannotOpen,      // missing or unreadable file
    CannotAllocate,  // the first buffer
    Empty,           // a file of length 0, or the second buffer cannot be had
    WriteFailed,     // the rewritten file could not replace the old one
};

// Each rewrites the file in place through an atomic replace, so a failed
// write leaves the file as it was and is reported.
PackageTransformOutcome TransformPackageForWriting(const std::string& path);
PackageTransformOutcome TransformPackageForReading(const std::string& path);

// Reads the container at `source` into a plain archive at `target`, which
// it replaces atomically (mode 0600: the copy is the caller's to change);
// `source` stays as it is. The file goes through a piece at a time from its
// end, so a large backup needs no buffer of its size. CannotOpen when
// `source` cannot be read whole, WriteFailed when `target` cannot be written.
PackageTransformOutcome TransformPackageCopyForReading(const std::string& source, const std::string& target);

// The same transform on bytes in memory (used by the file forms and by
// writers that build a container without a plain archive on disk).
std::string TransformPackageBytes(const std::string& bytes, bool writing);

// MiniPOP archive types, as the readers of packages and backups take them.
enum MiniPopType : int32_t {
    MINIPOP_TYPE_MEDIA = 1,            // one media's archive
    MINIPOP_TYPE_EXPORTED_PACKAGE = 2, // media set exported from a printer
    MINIPOP_TYPE_MAKER_PACKAGE = 3,    // the maker's media package
    MINIPOP_TYPE_BACKUP = 4,           // every media of one printer
};

// The type text of a backup: "04", "00", the USB product id as four
// upper-case hexadecimal digits and the MIT format version as two decimal
// digits ("04009B0203"). Empty when a value does not fit its field.
std::string MakeBackupTypeText(uint32_t usbProductId, uint32_t mitFormatVersion);
