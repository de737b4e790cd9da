# Debian packages through CPack, one per install component:
#   vellamorix      (component desktop) the desktop program, its icons, desktop entry, metainfo,
#                   help file and manual page
#   vellamorix-cli  (component cli) the command-line program and its manual page, no toolkit
# Each holds a copyright file in Debian's machine-readable form and the changelog. The manual
# pages and the changelog are compressed the way Debian wants them (gzip -9n: no name, no time).
# `make package` writes both; packaging/check_packages.cmake checks them in a release build.
set(VX_MAINTAINER "The Vellamorix developers <vellamorix@users.noreply.github.com>")
set(VX_HOMEPAGE "https://github.com/vellamorix/vellamorix")
set(VX_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package-files)
file(MAKE_DIRECTORY ${VX_PACKAGE_FILES})

# The copyright file: the licence text is LICENSE's, after its copyright line, each line indented
# by one space and an empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE VX_LICENSE_TEXT)
string(REGEX REPLACE "^.*Copyright \\(c\\)[^\n]*\n" "" VX_LICENSE_BODY "${VX_LICENSE_TEXT}")
string(STRIP "${VX_LICENSE_BODY}" VX_LICENSE_BODY)
string(REPLACE "\n\n" "\n.\n" VX_LICENSE_BODY "${VX_LICENSE_BODY}")
string(REPLACE "\n" "\n " VX_LICENSE_BODY " ${VX_LICENSE_BODY}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${VX_PACKAGE_FILES}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

find_program(VX_GZIP gzip REQUIRED)
set(VX_COMPRESSED)
foreach(source man/vellamorix.1 man/vellamorix-cli.1 packaging/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${VX_PACKAGE_FILES}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${VX_PACKAGE_FILES}/${name}
    COMMAND ${VX_GZIP} -9nf ${VX_PACKAGE_FILES}/${name}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND VX_COMPRESSED ${VX_PACKAGE_FILES}/${name}.gz)
endforeach()
add_custom_target(vx_package_files ALL DEPENDS ${VX_COMPRESSED})

# Per package: its manual page, copyright file and changelog.
function(vx_package_docs component package page)
  install(FILES ${VX_PACKAGE_FILES}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  install(FILES ${VX_PACKAGE_FILES}/copyright ${VX_PACKAGE_FILES}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endfunction()
vx_package_docs(cli vellamorix-cli vellamorix-cli)
set(CPACK_COMPONENTS_ALL cli)
if(VX_BUILD_QT)
  vx_package_docs(desktop vellamorix vellamorix)
  list(APPEND CPACK_COMPONENTS_ALL desktop)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellamorix)
set(CPACK_PACKAGE_VENDOR "The Vellamorix developers")
set(CPACK_PACKAGE_CONTACT ${VX_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${VX_HOMEPAGE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(VX_ABOUT
    "It builds a Composite from the two frames of a stereo pair, Image 1 and\n"
    "Image 2, by alternating their pixel rows, and splits a Composite back into its\n"
    "two frames, the missing rows left out, duplicated or averaged. It reads and\n"
    "writes BMP, Targa, JPEG and PNG, takes both frames from MPO, JPS and PNS\n"
    "stereo files, and runs many jobs from command files, image lists or a\n"
    "wildcard.")
string(CONCAT VX_ABOUT ${VX_ABOUT})
# Both programs align pairs with OpenCV's modules, which Debian ships as libopencv-<module> with
# the library's interface number (libopencv-core406): dpkg-shlibdeps finds them, with their
# versions, among the programs' libraries, and the package check holds the packages to them.
set(VX_OPENCV_PACKAGES ${VX_OPENCV_MODULES})
list(TRANSFORM VX_OPENCV_PACKAGES REPLACE "(.+)" "libopencv-\\1${OpenCVModules_SOVERSION}")
set(CPACK_DEBIAN_CLI_PACKAGE_NAME vellamorix-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "compose and split row-interleaved stereo image pairs (command line)\n"
    "This is the Vellamorix program without windows, for scripts and servers: it\n"
    "takes its options from the command line and needs no toolkit.\n"
    "${VX_ABOUT}")
string(CONCAT CPACK_DEBIAN_CLI_DESCRIPTION ${CPACK_DEBIAN_CLI_DESCRIPTION})
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME vellamorix)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS vellamorix-cli)
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION
    "compose and split row-interleaved stereo image pairs (desktop program)\n"
    "This is the Vellamorix program on the desktop: a dialog with three display\n"
    "windows that show the Composite and its two frames at their true size.\n"
    "${VX_ABOUT}")
string(CONCAT CPACK_DEBIAN_DESKTOP_DESCRIPTION ${CPACK_DEBIAN_DESKTOP_DESCRIPTION})
include(CPack)

# Builds the packages from the release build and checks their files and dependencies.
if(VX_BUILD_TESTS AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$"
   AND NOT VX_SANITIZE AND NOT VX_TSAN)
  add_test(NAME packages.deb
           COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DCPACK=${CMAKE_CPACK_COMMAND}
                   -DVERSION=${PROJECT_VERSION} -DDESKTOP=${VX_BUILD_QT} "-DOPENCV_PACKAGES=${VX_OPENCV_PACKAGES}"
                   -P ${PROJECT_SOURCE_DIR}/packaging/check_packages.cmake)
  set_tests_properties(packages.deb PROPERTIES SKIP_REGULAR_EXPRESSION "^SKIPPED:" TIMEOUT 600)
endif()
