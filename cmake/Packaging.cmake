# The Debian package ('make package'): what 'make install' puts in place,
# under /usr, made by CPack from this build folder, so nothing is built
# twice. cmake/debian/finish-package.cmake adds what Debian asks of every
# package (copyright, changelog, compressed man pages) in the staging folder.

set(PISTAVO_PACKAGE_MAINTAINER "Velquor-Pistavo <info@velquor-pistavo.de>"
    CACHE STRING "Maintainer field of the Debian package")

# The changelog is kept by hand; a version without its entry would give a
# package whose changelog speaks of an older one.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/debian/changelog" changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^pistavo \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog has no entry for version ${PROJECT_VERSION} "
                      "at its top: ${changelog_head}")
endif()

# CPack builds the 'preinstall' target before it installs; without this it
# would build everything, tests included, though the package holds only the
# programs ('make package' builds those, and 'make install' builds first).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pistavo)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Velquor-Pistavo")
set(CPACK_PACKAGE_CONTACT "${PISTAVO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Only the program's component: test helpers never go into the package.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};pistavo;pistavo;/")
# CPack's DEB generator installs with DESTDIR and this prefix, so the menu
# entry names /usr/bin/pistavo, not the staging folder (the package test
# checks that).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/debian/finish-package.cmake")
set(CPACK_PISTAVO_DEBIAN_DIR "${CMAKE_CURRENT_LIST_DIR}/debian")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PISTAVO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.velquor-pistavo.de")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Zeitmessung für Autorennen auf einer gemessenen Strecke
Velquor-Pistavo misst die Zeit eines Laufs in Sekunden und Hundertsteln und
zeigt sie auf großen Sieben-Segment-Ziffern. START, LAP und STOPP kommen von
Tasten, der Maus oder von Lichtschranken an einer seriellen Schnittstelle.
Jeder Lauf wird im Protokoll festgehalten, das sich speichern, drucken, als
Webseite zeigen und an LibreOffice Calc und Writer übergeben lässt; dazu
kommen eine Wertung und eine Anzeige für Fahrer und Zuschauer.
.
Das Paket enthält auch barrier-sim, simulierte Lichtschranken zum Üben
ohne Hardware.")

# The libraries the programs link come from dpkg-shlibdeps. By hand: what
# is loaded or started at run time (Qt's SQLite driver for the result
# list, the Python bridge to LibreOffice and the office it drives), and as
# recommendations what only adds comfort (German Qt dialogs, the fonts the
# window asks for, the desktop's opener of pages and files).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, python3, python3-uno, libreoffice-calc, libreoffice-writer")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, libreoffice-l10n-de, fonts-liberation, xdg-utils")

include(CPack)
