# The Debian package of the desktop game, made by cpack from the install rules (scripts/package.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skarvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade driving game, steered by tilting")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "An arcade driving game made for phones, played in portrait: tilt (or the arrow keys) to steer "
       "through the traffic and pick up fuel before the tank runs dry.")
set(CPACK_PACKAGE_CONTACT "Skarvel developers <skarvel@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_STRIP_FILES ON)
# The shared libraries the program links (libcurl, SQLite, ...) come from dpkg-shlibdeps; SDL2 (loaded
# when the window opens, platform/sdl) and the fonts are read at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= 2.0.18), fonts-dejavu-core, fonts-droid-fallback")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
# The game and the game service (skarvel-service): the development server and the tests have no install
# rules.
include(CPack)
