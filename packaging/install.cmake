# Installing the program (cmake --install <build> --prefix <prefix>) and packaging it (cpack -G DEB in the
# build folder). Included from the top-level CMakeLists.txt, after the subsystems.
#
#   <prefix>/bin/morvalin                      the program (it carries the converter)
#   <prefix>/lib/morvalin/p2p.so               the engine library, found relative to the program
#   <prefix>/share/morvalin/template/Data.mdb  the empty store copied to each user's data folder
#   <prefix>/share/applications/, icons/hicolor/scalable/apps/, metainfo/   the desktop entry, icon, metadata
#   <prefix>/share/doc/morvalin/copyright, changelog.gz                    the copyright and the changelog
#
# An installed program writes nothing under <prefix>: see platform/user_paths.h.
include(GNUInstallDirs)
set(MORVALIN_APP_ID example.morvalin.Morvalin)
set(packaging_dir ${CMAKE_CURRENT_LIST_DIR})

# The store template is made fresh for installing, never taken from the run directory, whose store holds
# whatever the build's own runs put into it.
set(store_template ${CMAKE_BINARY_DIR}/packaging/Data.mdb)
add_custom_command(OUTPUT ${store_template}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${CMAKE_COMMAND} -E rm -f ${store_template}
  COMMAND make_empty_store ${store_template}
  DEPENDS make_empty_store
  COMMENT "Making the empty store template for installing")
add_custom_target(store_template ALL DEPENDS ${store_template})

install(TARGETS morvalin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS p2p LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/morvalin)
install(FILES ${store_template} DESTINATION ${CMAKE_INSTALL_DATADIR}/morvalin/template)
install(FILES ${packaging_dir}/${MORVALIN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging_dir}/${MORVALIN_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${packaging_dir}/${MORVALIN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The copyright (machine-readable format) and the changelog, compressed as Debian's policy asks (gzip -9n:
# no name, no time stamp, so the same changelog gives the same bytes).
set(changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${CMAKE_COMMAND} -E copy ${packaging_dir}/changelog ${CMAKE_BINARY_DIR}/packaging/changelog
  COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${packaging_dir}/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(changelog_gz ALL DEPENDS ${changelog_gz})
install(FILES ${packaging_dir}/copyright ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/morvalin)

# The Debian package: its dependencies are read from the binaries by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_PACKAGE_NAME morvalin)
set(CPACK_PACKAGE_VENDOR "The Morvalin developers")
set(CPACK_PACKAGE_CONTACT "The Morvalin developers <dj-help@chat.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch downloader for DJ dance-music tracks")
# Lines under 80 characters, as Debian's description rules ask.
set(CPACK_PACKAGE_DESCRIPTION
  "Paste the play-page addresses of the supported music sites, one per line,
press one button, and the tracks download into your music folder. Pending
downloads, settings and finished downloads are kept in an encrypted database
in the user's data folder.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.morvalin.example/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Read from no binary: Qt's SVG plugins draw the program's icon on its windows.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
# Not libraries, but the window needs them to read as designed: its Chinese font and Qt's own Chinese
# texts (standard buttons, the folder chooser); and xdg-open, which opens a finished track or its
# folder (without it the status bar says that it cannot).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n, xdg-utils")
include(CPack)
