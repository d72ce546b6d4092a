# The Debian package (make package -> terminais_<version>_amd64.deb), from
# the install rules of dist/CMakeLists.txt. Included from the top folder,
# where CPack wants to be set up.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME terminais)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TERMINAIS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list and remove the point-of-sale terminals of the Morvane suite")
set(CPACK_PACKAGE_DESCRIPTION "A desktop tool for the point-of-sale terminals that the Morvane retail
suite records in its Firebird database. It lists every terminal with its
status, number, code, validator and hardware code, and removes one.
It reads morvane.ini from the suite's folder, where it is installed.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries it links come from dpkg-shlibdeps. Three things it loads at
# run time do not: the Firebird client (named by morvane.ini, opened when
# connecting), the engine that opens a plain database path in-process, and
# Wine's Tahoma, which the window is laid out for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfbclient2, firebird3.0-server-core, fonts-wine")
# isql-fb, for an administrator who runs a journal entry by hand.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-utils")
# Files root-owned 644 and folders 755, whatever the build tree's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
