#pragma once

// The document's word tables: each turns the value of a media setting (a
// head height code, a drying time, an on/off flag) into the id of the UI
// text that names it, so every dialog shows the same word for a value.
// Callers ask by word type number; the texts are the language's.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using WordTable = std::map<int32_t, uint32_t>;
// First number, second number and an optional ink suffix ("PBK", "BK",
// "MBK") as one text, e.g. "31PBK" -> text id.
using KeyedWordTable = std::map<std::string, uint32_t>;

struct MediaCategory {
    int categoryId;
    uint32_t nameId;
};

// The categories in display order.
const std::vector<MediaCategory>& MediaCategoryTable();
KeyedWordTable MakeKeyedWordTable();

class WordTables {
public:
    WordTables();

    // The table of the type; null when the type has none.
    const WordTable* Find(int32_t wordType, bool secondHeadHeightTable) const;

    // Drying times in seconds: under a minute, under an hour, longer.
    void RebuildDryingTimes(const std::vector<int32_t>& seconds);
    // Drying times between scans: v and v + 100 for every value.
    void RebuildScanDryingTimes(const std::vector<int32_t>& values);

private:
    WordTable levels_;  // types 7, 8, 9
    WordTable headHeight1_;
    WordTable headHeight2_;
    WordTable type17_;
    WordTable type20_;
    WordTable dryingTimes_;      // type 25
    WordTable scanDryingTimes_;  // types 27, 60
    WordTable type28_;
    WordTable type30_;
    WordTable type31_;
    WordTable type32_;
    WordTable type33_;
    WordTable type34_;
    WordTable type36_;
    WordTable type47_;
    WordTable type54_;
};
