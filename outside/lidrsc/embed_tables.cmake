# cmake -DOUTPUT=<file.cpp> -DTABLES=<a.txt|b.txt> -P embed_tables.cmake
# Writes a C++ source that puts the tables, each under a section header named
# after its file ("0409.txt" → "[0409]"), into the resource section.
string(REPLACE "|" ";" TABLES "${TABLES}")
set(text "")
foreach(table ${TABLES})
  get_filename_component(name "${table}" NAME_WE)
  file(READ "${table}" body)
  string(APPEND text "[${name}]\n${body}\n")
endforeach()
# The bytes as hex so that any UTF-8 text passes the compiler unchanged.
file(WRITE "${OUTPUT}.text" "${text}")
file(READ "${OUTPUT}.text" hex HEX)
file(REMOVE "${OUTPUT}.text")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
"/* Generated from the language tables; do not edit. */
#include \"outside/lidrsc/qunbcllidrsc.h\"

__attribute__((section(LIDRSC_SECTION_NAME), used))
static const unsigned char lidrsc_tables[] = {
  ${bytes}0x00
};
")
# Unchanged output keeps the library from being rebuilt.
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")
file(REMOVE "${OUTPUT}.new")
