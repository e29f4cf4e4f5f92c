# Writes the desktop entry at install time (install(SCRIPT)): the entry
# names the installed program by its full path, which only the install
# knows. TVL_DESKTOP_TEMPLATE is set by the install code before it.
set(program "${CMAKE_INSTALL_PREFIX}/bin/qunptvl")
# An Exec key's argument with a space or a reserved character is quoted, and
# inside the quotes ", `, $ and \ are escaped.
set(exec "${program}")
if(program MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" escaped "${program}")
  set(exec "\"${escaped}\"")
endif()
file(READ "${TVL_DESKTOP_TEMPLATE}" entry)
string(REPLACE "@TVL_DESKTOP_EXEC@" "${exec}" entry "${entry}")
string(REPLACE "@TVL_DESKTOP_PROGRAM@" "${program}" entry "${entry}")
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/tavolin.desktop")
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
