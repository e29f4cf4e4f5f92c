#pragma once

// What the custom media engine needs of the program's document: the key of
// the presenter that holds the custom media being edited, the presenters by
// key, and the printer's drying times between scans. The application shell
// registers its document at start-up; until it does there is none and the
// operations that need it fail.

#include <cstdint>
#include <string>
#include <vector>

class CMediaPresenter;

class ICustomMediaDocument {
public:
    virtual ~ICustomMediaDocument() = default;
    // The add-media presenter key; empty when no custom media is edited.
    virtual std::string GetAddPresenterKey() const = 0;
    // The printer media presenter registered under the key, or null.
    virtual CMediaPresenter* GetPrinterMediaPresenter(const std::string& key) = 0;
    // The allowed drying times between scans in ascending order; false when
    // the document has none.
    virtual bool GetDryTimeValues(std::vector<int32_t>& values) const = 0;
    // Set by every creation of a custom media: true when its base media is
    // no custom media itself.
    virtual void SetBaseMediaIsOriginal(bool original) = 0;
};

// The document, or null.
ICustomMediaDocument* GetCustomMediaDocument();
// The shell sets its document (null when it goes away).
void SetCustomMediaDocument(ICustomMediaDocument* document);
