#pragma once

// Reading texts and numbers out of a response tree: the lookups every print
// filter uses, their own codes, and the library's text-to-number conversion.

#include <cstdint>
#include <string>

#include "src/ulvoseq/response_filter.h"

// Codes of the value accessors; MapQuimorErrorCode turns them into results.
enum : int {
    kQuimorOk = 0,
    kQuimorNoMemory = 2,
    kQuimorNotFound = 3,
    kQuimorMalformed = 4,
    kQuimorBadArgument = 5,
    kQuimorEmpty = 6,
};

// How setNumericalNodeValue reads a number.
enum : int { kSignedDecimal = 0, kUnsignedDecimal = 1, kSignedHex = 2, kUnsignedHex = 3 };

// Where a key is looked up: the element's attributes first (attribute mode),
// or elements only.
inline constexpr bool kAttributeMode = true;
inline constexpr bool kElementMode = false;

uint32_t MapQuimorErrorCode(int code);

// Every element of the filter's first document named `name` (ignoring case),
// in document order; attributes are not searched.
NodeRefs collectResponseNodes(CResponseFilter* filter, const char* name);

// Duplicates the value of `key` under `element` into *out (malloc'ed; any
// earlier text there is freed). 0, 6 empty, 3 absent (out untouched),
// 2 no memory, 5 null argument or a value without text.
int copyNodeValue(const char* key, const transport_node_t* element, char** out, bool attributeMode);
// copyNodeValue that leaves *out null on every code but 0, 3 and 6.
int setStringNodeValue(const char* key, const transport_node_t* element, char** out, bool attributeMode);
// Reads and converts a number; *out is written only on success (signed
// types store the two's complement).
int setNumericalNodeValue(const char* key, const transport_node_t* element, uint32_t* out, int numberType,
                          bool attributeMode);

// Whole-text conversion after trimming white space; exactly one of the outs.
bool string10_to_int32(const char* text, int base, uint32_t* unsignedOut, int32_t* signedOut);
bool string10_to_uint32(const char* text, uint32_t* out);

// The item at `index` of the text split on `separator`, as a decimal number:
// 0, 6 null text, 8 no such item or not a number.
uint32_t separateUnsignedValue(const char* text, char separator, uint32_t index, uint32_t* out);
uint32_t separateSignedValue(const char* text, char separator, uint32_t index, int32_t* out);

// strdup that gives null for a null text.
char* DuplicateText(const char* text);
// Copies `text` into a fixed field of `units` UTF-16 units (3 bytes each);
// false, field unchanged, when it does not fit with its terminator.
bool CopyToUnits(char* field, size_t units, const std::string& text);
// The longest prefix of `text` of at most `units` UTF-16 units.
std::string PrefixByUnits(const std::string& text, size_t units);

// Reads of the filters that go on when a value is absent or empty: a number
// then becomes 0, a text stays null or empty. Any other failure gives its
// library result.
uint32_t ReadNumberTolerant(const char* key, const transport_node_t* element, uint32_t* out, int numberType,
                            bool attributeMode);
uint32_t ReadTextTolerant(const char* key, const transport_node_t* element, char** out, bool attributeMode);
