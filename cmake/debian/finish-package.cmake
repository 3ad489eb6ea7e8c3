# Run by CPack in the staging folder, after the install and before the
# package is made: the files Debian asks of every package.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
if(NOT EXISTS "${root}/usr/bin/pistavo")
  message(FATAL_ERROR "no usr/bin/pistavo in the staging folder ${root}")
endif()

set(doc "${root}/usr/share/doc/pistavo")
file(COPY "${CPACK_PISTAVO_DEBIAN_DIR}/copyright" DESTINATION "${doc}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(COPY "${CPACK_PISTAVO_DEBIAN_DIR}/changelog" DESTINATION "${doc}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Compressed without name and time stamp (-n), so that the same sources
# give the same package.
file(GLOB_RECURSE pages "${root}/usr/share/man/*.[1-9]")
foreach(file IN LISTS pages ITEMS "${doc}/changelog")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endforeach()
