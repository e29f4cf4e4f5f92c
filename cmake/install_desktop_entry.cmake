# Writes the desktop entries at install time (install(SCRIPT)): an entry
# names the installed program by its full path, which only the install
# knows. TVL_DESKTOP_TEMPLATES (the entries' templates, "<name>.desktop.in")
# is set by the install code before it.
set(program "${CMAKE_INSTALL_PREFIX}/bin/qunptvl")
# An Exec key's argument with a space or a reserved character is quoted, and
# inside the quotes ", `, $ and \ are escaped.
set(exec "${program}")
if(program MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" escaped "${program}")
  set(exec "\"${escaped}\"")
endif()
# A percent sign would start a field code.
string(REPLACE "%" "%%" exec "${exec}")
# The desktop file format escapes a backslash once more, in every value.
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\\" "\\\\" try_exec "${program}")
foreach(template ${TVL_DESKTOP_TEMPLATES})
  get_filename_component(name "${template}" NAME)
  string(REGEX REPLACE "\\.in$" "" name "${name}")
  file(READ "${template}" entry)
  string(REPLACE "@TVL_DESKTOP_EXEC@" "${exec}" entry "${entry}")
  string(REPLACE "@TVL_DESKTOP_PROGRAM@" "${try_exec}" entry "${entry}")
  set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/${name}")
  message(STATUS "Installing: ${target}")
  file(WRITE "${target}" "${entry}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
endforeach()
