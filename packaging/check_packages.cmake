# Builds the Debian packages from a release build and checks them, for ctest:
#   cmake -DBUILD=DIR -DCPACK=cpack -DVERSION=1.3 -DDESKTOP=ON|OFF "-DOPENCV_PACKAGES=a;b" -P check_packages.cmake
# Each package must hold exactly its own files, its programs must start (--version), both must
# depend on the OpenCV modules' packages, the command-line package's dependencies must name no Qt
# library and the desktop package's must name Qt Widgets, and lintian (where installed) must
# report no error. Without dpkg-deb and
# dpkg-shlibdeps the test is skipped.
cmake_minimum_required(VERSION 3.25)
foreach(tool dpkg-deb dpkg-shlibdeps)
  find_program(found_${tool} ${tool})
  if(NOT found_${tool})
    message("SKIPPED: ${tool} is not installed")
    return()
  endif()
endforeach()
set(dpkg_deb ${found_dpkg-deb})

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

set(out ${BUILD}/package-check)
file(REMOVE_RECURSE ${out})
execute_process(COMMAND ${CPACK} --config ${BUILD}/CPackConfig.cmake -B ${out}
                RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
  fail("cpack failed:\n${log}")
endif()

set(app io.github.vellamorix.Vellamorix)
set(files_vellamorix-cli
    usr/bin/vellamorix-cli
    usr/share/doc/vellamorix-cli/changelog.gz
    usr/share/doc/vellamorix-cli/copyright
    usr/share/man/man1/vellamorix-cli.1.gz)
set(files_vellamorix
    usr/bin/vellamorix
    usr/share/applications/${app}.desktop
    usr/share/doc/vellamorix/changelog.gz
    usr/share/doc/vellamorix/copyright)
foreach(size 16 32 48 64 128 256)
  list(APPEND files_vellamorix usr/share/icons/hicolor/${size}x${size}/apps/${app}.png)
endforeach()
list(APPEND files_vellamorix
     usr/share/icons/hicolor/scalable/apps/${app}.svg
     usr/share/man/man1/vellamorix.1.gz
     usr/share/metainfo/${app}.metainfo.xml
     usr/share/mime/packages/${app}.xml
     usr/share/vellamorix/Vellamorix.hlp)

set(packages vellamorix-cli)
if(DESKTOP)
  list(APPEND packages vellamorix)
endif()
file(GLOB built RELATIVE ${out} ${out}/*.deb)
set(debs)
foreach(package ${packages})
  file(GLOB deb ${out}/${package}_${VERSION}_*.deb)
  list(LENGTH deb count)
  if(NOT count EQUAL 1)
    fail("no ${package}_${VERSION}_*.deb among the packages built: ${built}")
  endif()
  list(APPEND debs ${deb})

  # The files (directories left out), in the package's order.
  execute_process(COMMAND ${dpkg_deb} --contents ${deb} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  set(files)
  foreach(line ${lines})
    if(NOT line MATCHES "^d" AND line MATCHES " \\./([^ ]+)$")
      list(APPEND files ${CMAKE_MATCH_1})
    endif()
    if(NOT line MATCHES " root/root ")
      fail("${package}: not owned by root: ${line}")
    endif()
  endforeach()
  list(SORT files)
  set(expected ${files_${package}})
  list(SORT expected)
  if(NOT files STREQUAL expected)
    string(REPLACE ";" "\n  " files "${files}")
    string(REPLACE ";" "\n  " expected "${expected}")
    fail("${package} holds\n  ${files}\nexpected\n  ${expected}")
  endif()

  execute_process(COMMAND ${dpkg_deb} --field ${deb} Depends OUTPUT_VARIABLE depends
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  message("${package} Depends: ${depends}")
  if(NOT depends MATCHES "(^|, )libc6 " OR NOT depends MATCHES "libjpeg62-turbo" OR NOT depends MATCHES "libspng0")
    fail("${package} does not depend on libc6, libjpeg62-turbo and libspng0: ${depends}")
  endif()
  # Each package once: a name given by hand beside the one dpkg-shlibdeps finds would be twice.
  string(REGEX REPLACE " *\\([^)]*\\)" "" names "${depends}")
  string(REPLACE ", " ";" names "${names}")
  set(unique ${names})
  list(REMOVE_DUPLICATES unique)
  if(NOT unique STREQUAL names)
    fail("${package} names a dependency twice: ${depends}")
  endif()
  foreach(needed ${OPENCV_PACKAGES})
    if(NOT depends MATCHES "(^|, )${needed}( |,|$)")
      fail("${package} does not depend on ${needed}: ${depends}")
    endif()
  endforeach()
  string(TOLOWER "${depends}" lower)
  if(package STREQUAL "vellamorix-cli" AND lower MATCHES "qt")
    fail("vellamorix-cli depends on Qt: ${depends}")
  endif()
  if(package STREQUAL "vellamorix" AND NOT depends MATCHES "libqt6widgets6")
    fail("vellamorix does not depend on Qt Widgets: ${depends}")
  endif()

  # The programs as packaged (stripped) still start.
  set(root ${out}/root-${package})
  execute_process(COMMAND ${dpkg_deb} --extract ${deb} ${root})
  execute_process(COMMAND ${root}/usr/bin/${package} --version OUTPUT_VARIABLE version
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT version STREQUAL "${package} ${VERSION}")
    fail("${package} --version from the package: exit ${rc}, '${version}'")
  endif()
endforeach()

find_program(lintian lintian)
if(lintian)
  execute_process(COMMAND ${lintian} --fail-on error ${debs} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE report ERROR_VARIABLE report)
  message("lintian:\n${report}")
  if(NOT rc EQUAL 0)
    fail("lintian reports errors")
  endif()
else()
  message("lintian is not installed: not run")
endif()
