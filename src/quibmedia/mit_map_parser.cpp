#include "src/quibmedia/mit_map_parser.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_stamp.h"

#include "src/quibmedia/text_compare.h"
#include "src/quibmedia/xml_handles.h"
#include "src/shared/admbase.h"

using dataitem::tagItemTemplate;
using mediaxml::NodeList;
using mediaxml::OpenDocument;

namespace {

constexpr unsigned kMapNotLoaded = 3001;

// The index of the word in `words` (ignoring case), or -1.
template <size_t N>
int WordIndex(const std::string& text, const char* const (&words)[N])
{
    for (size_t i = 0; i < N; ++i) {
        if (mediatext::EqualIgnoringCase(text, words[i])) return static_cast<int>(i);
    }
    return -1;
}

std::atomic<int64_t (*)()> g_clock{nullptr};

int64_t Now()
{
    int64_t (*clock)() = g_clock.load();
    return clock != nullptr ? clock() : platform::WallClockNs();
}

// The templates of the maps read last, by their bytes: a map is parsed once
// however many media are read against it. A few maps at most are in use
// at a time (the printer's, a package's).
//
// Each media asks again, and the map may have been written meanwhile. The
// file's stamp answers that with one look instead of a read of the whole
// map: once a path was read whole under a settled stamp, the same stamp on
// the same path means the same bytes. Any other stamp, and any stamp that
// is not settled, has the file read and its bytes compared as before.
class ParsedMapCache {
public:
    using Items = std::shared_ptr<const dataitem::ItemTemplates>;

    bool Find(const std::string& bytes, dataitem::ItemTemplates& items)
    {
        std::lock_guard lock(mutex_);
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
            if (entry->bytes != bytes) continue;
            items = *entry->items;
            // The most recent first.
            std::rotate(entries_.begin(), entry, entry + 1);
            return true;
        }
        return false;
    }

    void Keep(const std::string& bytes, const dataitem::ItemTemplates& items)
    {
        std::lock_guard lock(mutex_);
        if (entries_.size() == kEntries) entries_.pop_back();
        entries_.insert(entries_.begin(), Entry{bytes, std::make_shared<const dataitem::ItemTemplates>(items)});
    }

    // A path noted under a settled stamp is answered by a look at its
    // stamp. Any other path is not looked at: the look would not spare its
    // read, only add a call to it.
    bool FindSighted(const std::string& path, dataitem::ItemTemplates& items)
    {
        platform::FileStamp noted;
        Items found;
        {
            std::lock_guard lock(mutex_);
            const auto sighting = std::find_if(sightings_.begin(), sightings_.end(),
                                               [&](const Sighting& seen) { return seen.path == path; });
            if (sighting == sightings_.end()) return false;
            noted = sighting->stamp;
            found = sighting->items;
        }
        const platform::FileStamp now = platform::StampOf(path);
        if (!now.present || now != noted) return false;
        items = *found;
        return true;
    }

    // The path held `bytes` when it was read, after `stamp` was taken. Only
    // a settled stamp is noted; any other forgets what the path held.
    void Saw(const std::string& path, const platform::FileStamp& stamp, const std::string& bytes)
    {
        const bool settled = platform::StampSettled(stamp, Now());
        std::lock_guard lock(mutex_);
        std::erase_if(sightings_, [&](const Sighting& sighting) { return sighting.path == path; });
        if (!settled) return;
        for (const Entry& entry : entries_) {
            if (entry.bytes != bytes) continue;
            if (sightings_.size() == kEntries) sightings_.pop_back();
            sightings_.insert(sightings_.begin(), Sighting{path, stamp, entry.items});
            return;
        }
    }

private:
    static constexpr size_t kEntries = 4;
    struct Entry {
        std::string bytes;
        Items items;
    };
    struct Sighting {
        std::string path;
        platform::FileStamp stamp;
        Items items;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<Sighting> sightings_;
};

ParsedMapCache& ParsedMaps()
{
    // Never destroyed: a thread may still read a map while the process ends.
    static auto* cache = new ParsedMapCache;
    return *cache;
}

}  // namespace

void SetMitMapClockForTesting(int64_t (*clock)())
{
    g_clock.store(clock);
}

unsigned CMitMapParser::ReadParam(PNODE param, tagItemTemplate& item)
{
    std::string text;
    auto attribute = [&](const char* name) { return GetAttributeValueByName(param, name, text) == 0; };

    if (!attribute("id") || text.empty()) return MIT_MAP_ERR;
    item.id = text;

    static const char* const kTypes[] = {"integer", "string"};
    if (!attribute("type")) return MIT_MAP_ERR;
    const int type = WordIndex(text, kTypes);
    if (type < 0) return MIT_MAP_ERR;
    item.type = static_cast<uint32_t>(type);

    static const char* const kSignedness[] = {"signed", "unsigned"};
    if (!attribute("element_signed")) return MIT_MAP_ERR;
    const int signedness = WordIndex(text, kSignedness);
    if (signedness < 0) return MIT_MAP_ERR;
    item.element_signed = signedness == 1 ? dataitem::kUnsigned : dataitem::kSigned;

    static const char* const kElementTypes[] = {"char", "short", "long", "long long"};
    if (!attribute("element_type")) return MIT_MAP_ERR;
    const int elementType = WordIndex(text, kElementTypes);
    if (elementType < 0) return MIT_MAP_ERR;
    item.element_type = static_cast<uint32_t>(elementType);

    if (!attribute("size") || !admbase::string10_to_uint32(text.c_str(), 10, &item.size) || item.size == 0)
        return MIT_MAP_ERR;
    if (!attribute("offset") || !admbase::string10_to_uint32(text.c_str(), 10, &item.offset)) return MIT_MAP_ERR;

    item.encoding.clear();
    if (item.type == dataitem::kTypeString) {
        if (!attribute("encoding") || text.empty()) return MIT_MAP_ERR;
        item.encoding = text;
    }
    return 0;
}

unsigned CMitMapParser::GetDataFromFile(const char* mapPath, dataitem::ItemTemplates& items)
{
    if (mapPath == nullptr || m_xmlpxd == nullptr) return 6;
    // An operation reads the same map for every media it handles. The stamp
    // comes with the read and is taken before the bytes are, so that it
    // never stands for bytes older than the ones noted under it.
    if (ParsedMaps().FindSighted(mapPath, items)) return 0;
    platform::FileStamp stamp;
    const std::optional<std::string> bytes = platform::ReadWholeFile(mapPath, stamp);
    if (bytes && ParsedMaps().Find(*bytes, items)) {
        ParsedMaps().Saw(mapPath, stamp, *bytes);
        return 0;
    }
    const unsigned result = ParseFile(mapPath, items);
    // Kept only when the file still holds the bytes it was parsed from.
    if (result == 0 && bytes && platform::ReadWholeFile(mapPath) == bytes) {
        ParsedMaps().Keep(*bytes, items);
        ParsedMaps().Saw(mapPath, stamp, *bytes);
    }
    return result;
}

unsigned CMitMapParser::ParseFile(const char* mapPath, dataitem::ItemTemplates& items)
{
    OpenDocument document(*m_xmlpxd, mapPath);
    if (document.get() == nullptr) return kMapNotLoaded;
    NodeList params(*this);
    if (SelectNodesByXPath(document.get(), "/mit/param", params.nodes, params.count) != 0) return MIT_MAP_ERR;

    dataitem::ItemTemplates read;
    read.reserve(params.count);
    for (unsigned int i = 0; i < params.count; ++i) {
        tagItemTemplate item;
        if (ReadParam(params.nodes[i], item) != 0) return MIT_MAP_ERR;
        read.push_back(std::move(item));
    }
    items = std::move(read);
    return 0;
}
