#pragma once

// What the custom media engine tells the program's document. The shell
// registers its document at start-up; until it does (and in batch runs)
// there is none and nothing is told.

class ICustomMediaDocument {
public:
    virtual ~ICustomMediaDocument() = default;
    // True when the base of the custom media being created is no custom
    // media itself; set by every creation.
    virtual void SetBaseMediaIsOriginal(bool original) = 0;
};

// The program's document, or null.
ICustomMediaDocument* GetCustomMediaDocument();
// The shell sets its document (null when it goes away).
void SetCustomMediaDocument(ICustomMediaDocument* document);
