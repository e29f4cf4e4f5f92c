/*
 * Turns the text of a description into a Description, or into one message about its first fault.
 * ReadDescription walks the INI sections and handles each by its kind; values are taken through
 * one Reader, whose error string is the failure state they all share. A fault does not stop the
 * walk: reading goes on with empty or zero values, and the result is dropped at the end. Check
 * then settles what sections say about each other, which needs all models and media to be read
 * already.
 */
#include "sim/demo_media_description.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>

#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/profile.h"

namespace demomedia {

namespace {

// Reports the first fault of a description; later ones are not looked for.
class Reader {
public:
    Reader(const platform::IniDocument& ini, std::string& error) : ini_(ini), error_(error) {}

    bool Failed() const { return !error_.empty(); }

    void Fail(const std::string& section, const std::string& what)
    {
        if (error_.empty()) error_ = "[" + section + "] " + what;
    }

    // A required key that is present but empty counts as missing. The caller still gets an empty
    // string and has to cope with it, as the fault is only recorded.
    std::string Text(const std::string& section, const char* key, bool required = true)
    {
        std::optional<std::string> value = ini_.Get(section, key);
        if ((!value || value->empty()) && required) Fail(section, std::string("needs ") + key);
        return value.value_or("");
    }

    // Decimal digits only; `width` 0 for any length.
    std::string Digits(const std::string& section, const char* key, size_t width)
    {
        std::string value = Text(section, key);
        const bool digits = !value.empty() && std::all_of(value.begin(), value.end(), [](unsigned char c) {
            return std::isdigit(c) != 0;
        });
        if (!Failed() && (!digits || (width != 0 && value.size() != width)))
            Fail(section, std::string(key) + " is not a number of the form asked for");
        return value;
    }

    // At most `max`.
    uint64_t Number(const std::string& section, const char* key, uint64_t max = 65535)
    {
        const std::string value = Digits(section, key, 0);
        // Keeps text that is no number from std::stoull, which would throw. A fault in an earlier
        // key counts too, so later numbers all read as 0.
        if (Failed()) return 0;
        // The length is tested first: 18 digits always fit 64 bits, so std::stoull cannot overflow
        // and throw. Leading zeros count towards the 18, and a `max` of INT64_MAX is in effect
        // 999999999999999999.
        if (value.size() > 18 || std::stoull(value) > max) {
            Fail(section, std::string(key) + " is out of range");
            return 0;
        }
        return std::stoull(value);
    }

    bool Flag(const std::string& section, const char* key)
    {
        const std::string value = Text(section, key, false);
        if (value.empty() || value == "no" || value == "0") return false;
        if (value == "yes" || value == "1") return true;
        Fail(section, std::string(key) + " is neither yes nor no");
        return false;
    }

    std::array<std::string, kLanguageCount> Names(const std::string& section)
    {
        std::array<std::string, kLanguageCount> names;
        const std::string text = Text(section, "names");
        size_t at = 0;
        for (size_t i = 0; i < kLanguageCount; ++i) {
            const size_t bar = text.find('|', at);
            const bool last = i + 1 == kLanguageCount;
            // A bar has to follow each name but the tenth. With eight bars the search comes up
            // empty at i = 8, where `last` is still false; with ten it finds one at i = 9; both
            // are refused.
            if ((bar == std::string::npos) != last) {
                Fail(section, "names must hold ten names separated by '|'");
                return names;
            }
            names[i] = text.substr(at, last ? std::string::npos : bar - at);
            if (names[i].empty()) Fail(section, std::string("names has no name for ") + kHmnLanguages[i]);
            // After the last name `bar` is npos and this wraps to 0, which is not used, as the
            // loop ends there.
            at = bar + 1;
        }
        return names;
    }

private:
    const platform::IniDocument& ini_;
    std::string& error_;
};

// Items are kept as written, spaces included. "a,b" gives a and b; "a," gives a and an empty item,
// because `at` then equals the size and the loop runs once more; an empty text gives no items.
std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    size_t at = 0;
    while (at <= text.size() && !text.empty()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        items.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return items;
}

bool IsHex(const std::string& text, size_t width)
{
    return text.size() == width &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// The folder name and key texts end up in paths and file names.
bool IsPlainName(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.';
    }) && text != "." && text != "..";
}

// The rest of a section name after `kind` and one space: "media gloss" gives gloss for "media".
// With nothing after the space there is no match, so a tag is never empty.
std::optional<std::string> SectionTag(const std::string& section, const char* kind)
{
    const std::string prefix = std::string(kind) + " ";
    if (section.size() <= prefix.size() || section.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return section.substr(prefix.size());
}

// Stores the tags of calibration media unchecked, since their sections may come later; Check looks
// them up.
void ReadModel(Reader& in, const std::string& section, const std::string& folder, Description& out)
{
    Model model;
    model.folder = folder;
    model.productId = in.Text(section, "product_id");
    if (!in.Failed() && !IsHex(model.productId, 4)) in.Fail(section, "product_id is not four hexadecimal digits");
    model.name = in.Text(section, "name");
    model.serial = in.Text(section, "serial");
    model.mitFormatVersion = in.Digits(section, "mit_format_version", 2);
    model.calibrationLinkGroup = in.Digits(section, "calibration_link_group", 2);
    model.miniPopVersion = in.Digits(section, "minipop_version", 2);
    model.popDbTime = static_cast<long long>(in.Number(section, "pop_db_time", INT64_MAX));
    model.maxMediumNum = static_cast<unsigned>(in.Number(section, "max_medium_num", 999));
    model.calibrationCommon = in.Text(section, "calibration_common", false);
    model.maskSetId = in.Text(section, "mask_set_id", false);
    // MaskSetFile joins the identifier with mitFormatVersion, so that key has to be read before
    // this test.
    if (!model.maskSetId.empty() && !platform::IsPlainFileName(model.MaskSetFile()))
        in.Fail(section, "mask_set_id cannot name a file");
    const std::string custom = in.Text(section, "calibration_custom", false);
    if (!custom.empty()) {
        const size_t colon = custom.find(':');
        if (colon == std::string::npos) in.Fail(section, "calibration_custom is not TAG:APPLIED");
        model.calibrationCustom = custom.substr(0, colon);
        if (colon != std::string::npos) model.calibrationCustomApplied = custom.substr(colon + 1);
    }
    out.models.push_back(std::move(model));
}

void ReadMedia(Reader& in, const std::string& section, const std::string& tag, Description& out)
{
    Media media;
    media.tag = tag;
    media.id = in.Text(section, "id");
    if (!in.Failed() && !IsPlainName(media.id)) in.Fail(section, "id holds characters a media key may not");
    media.printers = SplitList(in.Text(section, "printers", false));
    media.category = in.Digits(section, "category", 2);
    media.hmi = in.Text(section, "hmi");
    if (!in.Failed() && media.hmi != "photo" && media.hmi != "document" && media.hmi != "film")
        in.Fail(section, "hmi is none of photo, document, film");
    media.mediaGroup = static_cast<unsigned>(in.Number(section, "media_group", 255));
    media.calibration = in.Flag(section, "calibration");
    media.hidden = in.Flag(section, "hidden");
    media.banHidden = in.Flag(section, "ban_hidden");
    media.inkLevels = in.Flag(section, "ink_levels");
    media.base = in.Text(section, "base", false);
    // Both sides must agree: a base with category 02 is refused, and so is category 14 without a
    // base. The comparison is of text, so the category's fixed width of two matters.
    if (!in.Failed() && media.Custom() != (media.category == kCustomCategory))
        in.Fail(section, "a custom media has a base media and category 14, no other media has either");
    if (!in.Failed() && media.Custom() && media.inkLevels)
        in.Fail(section, "a custom media declares the ink levels of its base media, ink_levels is not its own");
    const std::string package = in.Text(section, "package", false);
    if (package == "new") {
        media.package = PackageRole::New;
    } else if (package == "update") {
        media.package = PackageRole::Update;
    } else if (!package.empty()) {
        in.Fail(section, "package is neither new nor update");
    }
    media.values.names = in.Names(section);
    media.values.weight = static_cast<unsigned>(in.Number(section, "weight"));
    media.values.thickness = static_cast<unsigned>(in.Number(section, "thickness"));
    out.media.push_back(std::move(media));
}

// An [update] section changes only the keys it has.
void ReadUpdate(Reader& in, const platform::IniDocument& ini, const std::string& section, const std::string& tag,
                Description& out)
{
    // The media has to be in out.media by now, so its section must be read before the [update]
    // section.
    auto media = std::find_if(out.media.begin(), out.media.end(), [&](const Media& m) { return m.tag == tag; });
    if (media == out.media.end() || media->package != PackageRole::Update) {
        in.Fail(section, "names no media of the package that updates one");
        return;
    }
    // Starts from the media's own values, so an [update] with only a weight still carries the
    // names and thickness. media->values stays unchanged: the printer's files are written from it,
    // the package's from `update`.
    MediaValues values = media->values;
    if (ini.Get(section, "names")) values.names = in.Names(section);
    if (ini.Get(section, "weight")) values.weight = static_cast<unsigned>(in.Number(section, "weight"));
    if (ini.Get(section, "thickness")) values.thickness = static_cast<unsigned>(in.Number(section, "thickness"));
    media->update = values;
}

// Runs only on a description that was read without fault. It goes on past faults of its own, so a
// lookup below may still find nothing and its result is tested for null before use.
void Check(Reader& in, Description& out)
{
    std::set<std::string> tags;
    std::set<std::string> ids;
    for (const Media& media : out.media) {
        const std::string section = "media " + media.tag;
        if (!tags.insert(media.tag).second || !ids.insert(media.id).second)
            in.Fail(section, "tag or id is not unique");
        for (const std::string& printer : media.printers) {
            if (out.FindModel(printer) == nullptr) in.Fail(section, "printers names an unknown model " + printer);
        }
        if (media.Custom() && out.FindMedia(media.base) == nullptr) in.Fail(section, "base names no media");
        // A new media already on the package model's printer compares true with false, an update
        // missing there false with true; both are faults.
        if (media.package != PackageRole::None && media.OnPrinter(out.package.model) !=
                                                       (media.package == PackageRole::Update))
            in.Fail(section, "a new media of the package is not on its model's printer, an update is");
    }
    for (const Model& model : out.models) {
        // Each of the three may be empty. A media named here must be on this model's own printer;
        // being known to the description is not enough.
        for (const std::string* tag : {&model.calibrationCommon, &model.calibrationCustom,
                                       &model.calibrationCustomApplied}) {
            const Media* media = tag->empty() ? nullptr : out.FindMedia(*tag);
            if (!tag->empty() && (media == nullptr || !media->OnPrinter(model.folder)))
                in.Fail("model " + model.folder, "calibration names a media the printer does not hold");
        }
    }
    // Also catches a description without a [package] section, whose model name stays empty. The
    // writer's WritePackage relies on this when it dereferences the model.
    if (out.FindModel(out.package.model) == nullptr) in.Fail("package", "model names no model");
    // A custom media begins as a copy of its base media's table, which keeps
    // the base's ink-level declaration: without it the editor could neither
    // change the media's ink level nor test-print it.
    for (Media& media : out.media) {
        const Media* base = media.Custom() ? out.FindMedia(media.base) : nullptr;
        if (base != nullptr) media.inkLevels = base->inkLevels;
    }
}

}  // namespace

bool Media::OnPrinter(const std::string& modelFolder) const
{
    return std::find(printers.begin(), printers.end(), modelFolder) != printers.end();
}

// Null when there is none. The pointer goes into `models` and holds only until that vector is
// changed.
const Model* Description::FindModel(const std::string& folder) const
{
    for (const Model& model : models)
        if (model.folder == folder) return &model;
    return nullptr;
}

const Media* Description::FindMedia(const std::string& tag) const
{
    for (const Media& item : media)
        if (item.tag == tag) return &item;
    return nullptr;
}

// An unknown model gives an empty list, the same as a model without media.
std::vector<const Media*> Description::MediaOf(const std::string& modelFolder) const
{
    std::vector<const Media*> found;
    for (const Media& item : media)
        if (item.OnPrinter(modelFolder)) found.push_back(&item);
    return found;
}

// Holds new and updated media alike; PackageValues picks the values for each.
std::vector<const Media*> Description::PackageMedia() const
{
    std::vector<const Media*> found;
    for (const Media& item : media)
        if (item.package != PackageRole::None) found.push_back(&item);
    return found;
}

std::optional<Description> ReadDescription(const std::filesystem::path& file, std::string& error)
{
    // Reader takes a non-empty string as a fault, so text left from an earlier call would fail a
    // good description.
    error.clear();
    const std::optional<std::string> text = platform::ReadWholeFile(file);
    if (!text) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    const platform::IniDocument ini = platform::IniDocument::Parse(*text);
    Reader in(ini, error);
    Description out;
    for (const std::string& section : ini.Sections()) {
        if (auto folder = SectionTag(section, "model")) {
            if (!IsPlainName(*folder)) in.Fail(section, "the model's name is no plain folder name");
            ReadModel(in, section, *folder, out);
        } else if (auto tag = SectionTag(section, "media")) {
            ReadMedia(in, section, *tag, out);
        } else if (auto updated = SectionTag(section, "update")) {
            ReadUpdate(in, ini, section, *updated, out);
        } else if (section == "package") {
            out.package.model = in.Text(section, "model");
            out.package.file = in.Text(section, "file");
            if (!in.Failed() && !IsPlainName(out.package.file)) in.Fail(section, "file is no plain file name");
            // Relative to the description's own folder, not to the working folder; an absolute
            // path in the key replaces that folder.
            out.package.referencePop = file.parent_path() / in.Text(section, "reference_pop");
        } else {
            // A misspelt section name is a fault, so its content is not silently dropped.
            in.Fail(section, "is no section of a description");
        }
    }
    if (!in.Failed()) Check(in, out);
    if (in.Failed()) return std::nullopt;
    return out;
}

}  // namespace demomedia
