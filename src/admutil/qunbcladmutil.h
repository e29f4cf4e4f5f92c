/* Public interface of the administrative utility library (libqunbcladmutil.so).
 *
 * UI language choice, the web manual, the usage counters of an application
 * and access-list edits of files and folders. Texts cross this interface as
 * UTF-8; text arrays in records are sized for the UTF-16 capacities of the
 * original record (three bytes per unit hold any text of that many units),
 * and length limits are counted in UTF-16 units. */
#ifndef QUNBCL_ADMUTIL_H
#define QUNBCL_ADMUTIL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A Windows language identifier: primary language in the low 10 bits. */
typedef uint16_t LANGID;

/* Results of GetLanguageTla and GetSupportedLanguages. */
#define AU_SUCCESS 0
#define AU_FAILED 1
#define AU_E_PARAM 2
#define AU_E_RESOURCE 3       /* a string of the language resources is missing or the lists disagree */
#define AU_MORE_DATA 4        /* the count now says how many elements are needed */
/* Result of auAddACE when anything fails. */
#define AU_E_SECURITY 3

#define LANGINFO_DISPNAME_SIZE 192      /* 64 UTF-16 units */
#define LANGINFO_SIMPLIFIED_SIZE 9      /* 3 UTF-16 units */
#define LANGINFO_BCP47_SIZE 96          /* 32 UTF-16 units */

/* One language that the language resources offer. Texts longer than their
 * field (63, 2 and 31 UTF-16 units) are cut at a character boundary. */
typedef struct LANGINFO {
    LANGID langId;
    char dispName[LANGINFO_DISPNAME_SIZE];
    char simplifiedName[LANGINFO_SIMPLIFIED_SIZE];
    char macBcp47[LANGINFO_BCP47_SIZE];
} LANGINFO;

/* The language to start in. machineKey is read below the machine hive,
 * userKey below the user hive; resourcePattern names the program's UI
 * resource file with "%s" where the three-letter code goes, and is looked
 * for in resourceFolder. Always returns a language (1033 at worst). */
LANGID GetLangID(const char* machineKey, const char* userKey, const char* resourceFolder,
                 const char* resourcePattern);

/* Stores the user's choice as "Language" ("%04x") below userKey; always 0. */
int WriteLanguageID(const char* userKey, LANGID lang);

/* The three-letter code of lang into out (outCount bytes, at least 4). */
int GetLanguageTla(LANGID lang, char* out, unsigned outCount);

/* Two calls: with *pNumInfo 0 it returns AU_MORE_DATA and the number of
 * languages; with an array of that many elements it fills them. */
int GetSupportedLanguages(LANGINFO* array, unsigned* pNumInfo);

/* Opens the manual in the desktop's browser: baseUrl, then the items
 * joined by separator ("first", text when given, "second", "OSV=W",
 * "LNG=<manual code of lang>", "third", "fourth"). Each item's value (what
 * follows its first "=", or the whole item) is percent-encoded. owner is not
 * used. 1 when the browser was started, 0 otherwise. */
int StartWebManual(void* owner, const char* baseUrl, const char* separator, const char* first, const char* text,
                   const char* second, LANGID lang, const char* third, const char* fourth);

/* A usage-counter session, from ALM_Initialize to ALM_Terminate. */
#ifdef __cplusplus
class CAlmDifference;
#else
typedef struct CAlmDifference CAlmDifference;
#endif

/* Every ALM_ function returns 0 on success and a negative number on
 * failure: -1 bad argument, lock not obtained or nothing stored; -2 an
 * operation that may not follow the one recorded for the key. */
int ALM_Initialize(CAlmDifference** out, const char* name, const char* version, const char* const* countKeys,
                   unsigned countKeyCount, const char* const* textKeys, unsigned textKeyCount);
int ALM_CountUp(CAlmDifference* s, const char* key);
/* A null or empty text deletes the key. */
int ALM_SetString(CAlmDifference* s, const char* key, const char* text);
int ALM_SetCount(CAlmDifference* s, const char* key, unsigned count);
/* options bit 0: keep the larger of the stored and the new count. */
int ALM_SetCountEx(CAlmDifference* s, const char* key, unsigned count, unsigned cap, unsigned options);
/* Merges the session into the application's count file under a
 * machine-wide lock and hands the application information to the
 * usage-log library; always ends the session and sets *s to null. */
int ALM_Terminate(CAlmDifference** s);

/* Grants the one access-allowed entry of an SDDL string ("D:(A;OICI;GA;;;BU)")
 * to path through its POSIX access list (and its default list when the entry
 * is inherited). Entries for all users reach only the owner, and the group
 * of a group-shared (set-group-ID) folder; the object never becomes
 * accessible to everyone. 0 success, AU_E_SECURITY failure. */
int auAddACE(const char* path, const char* sddl);

/* Kinds of auStringToInt: the width in bytes, plus 0x1000 when signed. */
#define AU_INT_U16 2
#define AU_INT_U32 4
#define AU_INT_U64 8
#define AU_INT_S16 0x1002
#define AU_INT_S32 0x1004
#define AU_INT_S64 0x1008

/* Parses text (blanks around it allowed) in base 10 or 16 (32-bit kinds
 * only) into out, written with the kind's width. 0 stored; 1 text null or
 * not a number of that kind; 2 bad base, kind or out. */
int auStringToInt(int base, unsigned kind, const char* text, void* out);

typedef LANGID (*PFN_GetLangID)(const char*, const char*, const char*, const char*);
typedef int (*PFN_WriteLanguageID)(const char*, LANGID);
typedef int (*PFN_GetLanguageTla)(LANGID, char*, unsigned);
typedef int (*PFN_GetSupportedLanguages)(LANGINFO*, unsigned*);
typedef int (*PFN_StartWebManual)(void*, const char*, const char*, const char*, const char*, const char*, LANGID,
                                  const char*, const char*);
typedef int (*PFN_ALM_Initialize)(CAlmDifference**, const char*, const char*, const char* const*, unsigned,
                                  const char* const*, unsigned);
typedef int (*PFN_ALM_CountUp)(CAlmDifference*, const char*);
typedef int (*PFN_ALM_SetString)(CAlmDifference*, const char*, const char*);
typedef int (*PFN_ALM_SetCount)(CAlmDifference*, const char*, unsigned);
typedef int (*PFN_ALM_SetCountEx)(CAlmDifference*, const char*, unsigned, unsigned, unsigned);
typedef int (*PFN_ALM_Terminate)(CAlmDifference**);
typedef int (*PFN_auAddACE)(const char*, const char*);
typedef int (*PFN_auStringToInt)(int, unsigned, const char*, void*);

#ifdef __cplusplus
}
#endif

#endif
