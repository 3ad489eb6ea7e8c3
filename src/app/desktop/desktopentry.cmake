# Run at install time: installs the menu entry made from ENTRY_IN with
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
# Written apart for each prefix, so that installs into several prefixes at
# once (the install tests) cannot hand each other their entries.
string(MD5 key "${CMAKE_INSTALL_PREFIX}")
get_filename_component(name "${ENTRY_IN}" NAME)
set(out "${ENTRY_DIR}/${key}/${name}")
file(WRITE "${out}" "${text}")
file(INSTALL "${out}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
