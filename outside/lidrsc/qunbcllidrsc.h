/* The language-resource library (libqunbcllidrsc.so).
 *
 * The library holds string tables only and exports no function: its callers
 * read the tables out of the file as data and never load it. The tables are
 * the bytes of the ELF section LIDRSC_SECTION_NAME, one UTF-8 text in INI
 * form with one section per language, named by the language identifier in
 * four hexadecimal digits ("0409"; "0000" for the language-neutral table),
 * and one "<string id>=<text>" line per string:
 *
 *     [0409]
 *     10001=0409
 *     10010=0409
 *
 * A reader picks the table that suits the user's display language. The
 * tables are built from tables/<identifier>.txt by CMake. */
#ifndef QUNBCL_LIDRSC_H
#define QUNBCL_LIDRSC_H

#define LIDRSC_SECTION_NAME ".qunbcl_lidrsc"

/* The default language identifier in hex (at most 4 characters are read). */
#define LIDRSC_DEFAULT_LANGID 10001
/* Comma-separated lists, one item per language offered, in the same order. */
#define LIDRSC_SUPPORTED_IDS 10010                /* language identifiers in hex */
#define LIDRSC_SUPPORTED_DISPNAMES 10011          /* display names */
#define LIDRSC_SUPPORTED_SIMPLIFIED_NAMES 10012   /* short names, at most 2 characters */
#define LIDRSC_SUPPORTED_MAC_BCP47 10013          /* BCP 47 tags */

#endif
