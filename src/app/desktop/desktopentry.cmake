# Run at install time: writes the menu entry to ENTRY_OUT from ENTRY_IN with
# the program's full installed path as its command, quoted as the desktop
# entry format asks (a path may hold blanks).
set(path "${CMAKE_INSTALL_PREFIX}/bin/pistavo")
# Inside the quotes, \ " ` $ are escaped with a backslash, and every
# backslash is doubled once more for the file's string level.
string(REPLACE "\\" "\\\\\\\\" path "${path}")
foreach(special "\"" "`" "$")
  string(REPLACE "${special}" "\\\\${special}" path "${path}")
endforeach()
file(READ "${ENTRY_IN}" text)
string(REPLACE "Exec=pistavo" "Exec=\"${path}\"" text "${text}")
file(WRITE "${ENTRY_OUT}" "${text}")
