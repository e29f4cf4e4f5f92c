#pragma once

#include <cstdint>
#include <map>
#include <string>

// Language ids of media names (and of the user-interface languages).
enum MediaLanguageId : int32_t {
    LANGUAGE_JP = 0,
    LANGUAGE_EN = 1,
    LANGUAGE_FR = 2,
    LANGUAGE_IT = 3,
    LANGUAGE_DE = 4,
    LANGUAGE_ES = 5,
    LANGUAGE_RU = 6,
    LANGUAGE_SC = 7,
    LANGUAGE_KO = 8,
    LANGUAGE_PT_BR = 9,
    LANGUAGE_ALL = 10,  // "all languages" (or "none") where a caller says so; never a name's id
};

// The names of one media per language. The key is the file the names came
// from: the HMN file for an HMI record, the MIT file for a MIT record.
class CMediaName {
public:
    explicit CMediaName(std::string key = {});
    CMediaName(const CMediaName&) = default;
    CMediaName(CMediaName&&) = default;
    CMediaName& operator=(const CMediaName&) = default;
    CMediaName& operator=(CMediaName&&) = default;
    virtual ~CMediaName();

    const std::string& GetKey() const { return key_; }
    // The empty text when the language has no name.
    std::string GetName(int32_t languageId) const;
    // Keeps a name that is already there; refuses ids of 10 and above.
    bool SetName(int32_t languageId, const std::string& name);
    // Erases the language's name; true if there was one.
    bool RemoveName(int32_t languageId);
    const std::map<int32_t, std::string>& GetNames() const { return names_; }

private:
    std::string key_;
    std::map<int32_t, std::string> names_;
};
