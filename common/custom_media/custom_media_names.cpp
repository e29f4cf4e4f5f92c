// The names of a custom media: the "(Copy)" names proposed for a new one,
// names shortened to what the printer shows, and the three names written
// into its files and archive.
#include <string_view>

#include "common/custom_media/custom_media.h"
#include "common/foundation/string_conversion.h"
#include "common/foundation/ui_language.h"
#include "common/media_presenter/media_presenter.h"
#include "platform/text.h"

namespace {

constexpr std::string_view kMakerPrefix = "Oxlen ";
constexpr int kLastCopyNumber = 98;
constexpr int kLanguageCount = 10;

// The first copy carries no number: 1 gives "(Copy)Matte" and 2 gives "(Copy2)Matte".
std::string CopyCandidate(int number, const std::string& name)
{
    return number == 1 ? "(Copy)" + name : "(Copy" + std::to_string(number) + ")" + name;
}

uint32_t CheckName(const CMediaPresenter& presenter, const std::string& mediaId, int kind,
                   const std::string& name, int languageId)
{
    switch (kind) {
    case kMediaNamePanel: return presenter.CheckPanelMediaName(mediaId, name, languageId, nullptr);
    case kMediaNameDriver: return presenter.CheckDriverMediaName(mediaId, name, languageId, nullptr);
    // Takes any other kind as the English panel name, which is checked without a language;
    // MakeCopyMediaName turns unknown kinds away before they get here.
    default: return presenter.CheckPanelEnMediaName(mediaId, name, nullptr);
    }
}

// Shortens the name by one byte's worth: its last whole character.
bool DropLastCharacter(std::string& name)
{
    // A limit one byte below the present size always costs the last character, however many bytes
    // it has. An empty name fails, which is what finally ends the shortening loops below.
    return !name.empty() && TruncateToByteLength(name, name.size() - 1, name);
}

}  // namespace

// The names are first set in the presenter language by language and written out once at the end. A
// failure on the way returns before the files are written, with the languages handled so far
// already renamed in the presenter.
bool SetCustomMediaName(CMediaPresenter& presenter, const std::string& mediaId, const std::string& panelName,
                        const std::string& driverName, const std::string& englishPanelName, int languageId)
{
    for (int language = 0; language < kLanguageCount; ++language) {
        const bool own = language == languageId;
        // Languages other than the given one get the English panel name as their driver name too.
        // A languageId outside 0 to 9 matches none of them, so all ten get the English name.
        if (presenter.SetMediaNameByMediaId(mediaId, own ? panelName : englishPanelName,
                                            own ? driverName : englishPanelName, language) != kMediaResultOk) {
            return false;
        }
    }
    CMiniPOP media;
    if (presenter.PullMiniPop(mediaId, media) != kMediaResultOk) return false;
    // Every language's names go into the files, and the archive is packed
    // again from the media's folder.
    return presenter.WriteMiniPOP(media.GetArchivePath(), nullptr, mediaId, LANGUAGE_ALL) == kMediaResultOk;
}

// Tries the copy numbers in turn and hands each candidate to the caller's check, which alone
// decides whether a name is acceptable. The name is replaced only on success.
bool MakeCopyName(const MediaNameCheck& check, std::string& name)
{
    std::string base = name;
    // The maker's name is dropped so that the copy does not carry it: "Oxlen Matte" is proposed as
    // "(Copy)Matte". The comparison is case-sensitive and includes the space.
    if (std::string_view(base).substr(0, kMakerPrefix.size()) == kMakerPrefix) base.erase(0, kMakerPrefix.size());
    for (int number = 1; number <= kLastCopyNumber; ++number) {
        // Each number starts again from the full base name, so characters cut for an earlier
        // number come back.
        std::string candidate = CopyCandidate(number, base);
        for (;;) {
            const uint32_t checked = check(candidate);
            if (checked == kMediaResultOk) {
                name = candidate;
                return true;
            }
            // Shortening can cure only these two results; any other one moves on to the next copy
            // number. Characters go from the end, so the copy mark in front is the last part to be
            // lost.
            if (checked != kMediaResultNameTooLong && checked != kMediaResultNameProhibited) break;
            // Running out of characters ends the whole search, not just this number.
            if (!DropLastCharacter(candidate)) return false;
        }
    }
    return false;
}

bool MakeCopyMediaName(const CMediaPresenter& presenter, const std::string& mediaId, int kind, std::string& name,
                       int languageId)
{
    // Needed because CheckName would treat an unknown kind as an English panel name.
    if (kind != kMediaNamePanel && kind != kMediaNameDriver && kind != kMediaNamePanelEnglish) return false;
    return MakeCopyName(
        [&](const std::string& candidate) { return CheckName(presenter, mediaId, kind, candidate, languageId); }, name);
}

bool CreateCustomMediaName(const CMediaPresenter& presenter, const std::string& baseMediaId,
                           std::string& panelName, std::string& driverName, std::string& englishPanelName,
                           int languageId)
{
    // The three names are made in order and the first failure stops the rest, so names already
    // replaced stay replaced even when the result is false.
    return MakeCopyMediaName(presenter, baseMediaId, kMediaNamePanel, panelName, languageId) &&
           MakeCopyMediaName(presenter, baseMediaId, kMediaNameDriver, driverName, languageId) &&
           MakeCopyMediaName(presenter, baseMediaId, kMediaNamePanelEnglish, englishPanelName, languageId);
}

// Removes one character at a time and asks for the length check again, because the limit is known
// to that check and not here. The output is written only on success.
bool TrimMediaNameToLength(const std::string& name, int kind, std::string* out)
{
    if (out == nullptr) return false;
    std::string trimmed = name;
    uint32_t checked = CheckMediaNameLength(trimmed, kind);
    while (checked == kMediaResultNameTooLong) {
        if (!DropLastCharacter(trimmed)) return false;
        checked = CheckMediaNameLength(trimmed, kind);
    }
    // A result other than too long cannot be mended by trimming and fails the call.
    if (checked != kMediaResultOk) return false;
    *out = trimmed;
    return true;
}

bool TrimPanelNameToLength(const std::string& name, std::string* out)
{
    return TrimMediaNameToLength(name, kMediaNamePanel, out);
}

bool TrimDriverNameToLength(const std::string& name, std::string* out)
{
    return TrimMediaNameToLength(name, kMediaNameDriver, out);
}

// Walks the name character by character, adding up the bytes each takes in the UI language's 8-bit
// encoding, and stops before the limit would be passed. With a limit of 5 and three two-byte
// characters the sum goes 2, 4, and 6 is refused, so 4 bytes remain.
bool TruncateToByteLength(const std::string& name, size_t maxBytes, std::string& out)
{
    // A name that already fits also answers false and leaves the output untouched, so false does
    // not always mean a failed conversion.
    if (name.size() <= maxBytes) return false;
    const int32_t uiLanguageId = GetCurrentUiLanguageId();
    // Despite its name this holds UTF-8 text, which is converted to UTF-16 below.
    std::string wide;
    if (!StringToWStringByLanguage(name, wide, uiLanguageId)) return false;
    // Whole characters only: a multi-byte character of the 8-bit encoding
    // is never split.
    const std::u16string units = platform::Utf8ToUtf16(wide);
    size_t total = 0;
    for (size_t i = 0; i < units.size();) {
        size_t length = 1;
        // A surrogate pair is taken as one character; converting its halves separately would not
        // give the character's bytes.
        if (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size()) length = 2;
        std::string eightBit;
        // Converted back only to learn the character's size in bytes.
        if (!WStringToStringByLanguage(platform::Utf16ToUtf8(std::u16string_view(units).substr(i, length)), eightBit,
                                       uiLanguageId)) {
            return false;
        }
        if (total + eightBit.size() > maxBytes) break;
        total += eightBit.size();
        i += length;
    }
    // The cut is made in the original bytes, which relies on the characters converting back to the
    // same sizes. The output is assigned last, so it may be the same string as the name, as in
    // DropLastCharacter. A limit smaller than the first character gives an empty name and true.
    out = name.substr(0, total);
    return true;
}
