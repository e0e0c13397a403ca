# Installation and the Debian package (cpack -G DEB, or `make deb`).
#
# The package installs tessa and tsextract, the four manual pages (compressed, as Debian
# policy asks) and /usr/share/doc/tessaron with the README, the copyright and the changelog.
# Library dependencies come from dpkg-shlibdeps; the archivers are recommended, since packets
# cannot be unpacked or packed without them.

include(GNUInstallDirs)

install(TARGETS tessa tsextract RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(TESSA_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tessaron)

# Debian wants manual pages and changelogs compressed with gzip -9n (no name, no time stamp),
# so that the package builds the same bytes every time.
find_program(TESSA_GZIP gzip)
set(_packed)
function(tessa_gzip source target)
  add_custom_command(
    OUTPUT ${target}
    COMMAND ${TESSA_GZIP} -9nc ${source} > ${target}
    DEPENDS ${source}
    VERBATIM)
  set(_packed ${_packed} ${target} PARENT_SCOPE)
endfunction()

set(_pack_dir ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_pack_dir})
file(GLOB _man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[15])
foreach(_page IN LISTS _man_pages)
  get_filename_component(_name ${_page} NAME)
  string(REGEX REPLACE ".*\\." "" _section ${_name})
  tessa_gzip(${_page} ${_pack_dir}/${_name}.gz)
  install(FILES ${_pack_dir}/${_name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${_section})
endforeach()
tessa_gzip(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${_pack_dir}/changelog.gz)
add_custom_target(tessa_packed_docs ALL DEPENDS ${_packed})

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
              ${_pack_dir}/changelog.gz
        DESTINATION ${TESSA_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaron)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tessaron maintainers <maintainers@users.noreply.c-seed-87639a6c.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen offline mail reader for BBS packets")
# CPack puts the summary in front as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tessaron reads the mail and news packets that bulletin-board systems and\n"
    "mail or news hosts hand out for offline reading (Blue Wave, QWK and QWKE,\n"
    "SOUP, OMEN, Hippo), Hudson and BBBS message bases and Unix mailboxes, and\n"
    "writes replies as the reply packet of the packet's own format.\n"
    "The companion tool tsextract unpacks Tessaron's collection files.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zip, unzip, arj, lhasa, jlha-utils")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories the package shares with the system belong to it, not to us.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
