# Single OpenCV modules as Debian ships them (libopencv-core-dev, libopencv-imgproc-dev, ...),
# whose packages hold no CMake configuration (that comes with the whole libopencv-dev, which
# pulls in far more than these modules need):
#
#   find_package(OpenCVModules REQUIRED COMPONENTS core imgproc features2d)
#
# gives OpenCVModules::<module> for each component (its headers under opencv4/, the library, and
# the modules it depends on), OpenCVModules_VERSION from the headers, and
# OpenCVModules_SOVERSION, the library's interface number (406 for 4.6), which Debian puts in
# the names of the runtime packages (libopencv-core406).
if(NOT OpenCVModules_FIND_COMPONENTS)
  set(OpenCVModules_FIND_COMPONENTS core)
endif()

find_path(OpenCVModules_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
if(OpenCVModules_INCLUDE_DIR AND EXISTS ${OpenCVModules_INCLUDE_DIR}/opencv2/core/version.hpp)
  file(STRINGS ${OpenCVModules_INCLUDE_DIR}/opencv2/core/version.hpp version_lines
       REGEX "^#define CV_VERSION_(MAJOR|MINOR|REVISION) +[0-9]+")
  foreach(part MAJOR MINOR REVISION)
    string(REGEX REPLACE ".*#define CV_VERSION_${part} +([0-9]+).*" "\\1" cv_${part} "${version_lines}")
  endforeach()
  set(OpenCVModules_VERSION ${cv_MAJOR}.${cv_MINOR}.${cv_REVISION})
endif()

# Every module needs core; these need the ones named too.
set(opencv_needs_imgproc core)
set(opencv_needs_features2d core imgproc flann)
set(opencv_needs_flann core)
set(opencv_needs_calib3d core imgproc features2d flann)
set(opencv_needs_video core imgproc)

set(required_vars OpenCVModules_INCLUDE_DIR)
foreach(module ${OpenCVModules_FIND_COMPONENTS})
  find_library(OpenCVModules_${module}_LIBRARY NAMES opencv_${module})
  find_path(OpenCVModules_${module}_HEADER opencv2/${module}.hpp HINTS ${OpenCVModules_INCLUDE_DIR} NO_DEFAULT_PATH)
  if(OpenCVModules_${module}_LIBRARY AND OpenCVModules_${module}_HEADER)
    set(OpenCVModules_${module}_FOUND TRUE)
  else()
    set(OpenCVModules_${module}_FOUND FALSE)
  endif()
  mark_as_advanced(OpenCVModules_${module}_LIBRARY OpenCVModules_${module}_HEADER)
endforeach()

# The interface number: the name of the library's link that carries one (libopencv_core.so.406).
if(OpenCVModules_core_LIBRARY)
  get_filename_component(core_dir ${OpenCVModules_core_LIBRARY} DIRECTORY)
  file(GLOB core_links ${core_dir}/libopencv_core.so.*)
  foreach(link ${core_links})
    if(link MATCHES "libopencv_core\\.so\\.([0-9]+)$")
      set(OpenCVModules_SOVERSION ${CMAKE_MATCH_1})
    endif()
  endforeach()
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenCVModules REQUIRED_VARS ${required_vars}
  VERSION_VAR OpenCVModules_VERSION HANDLE_COMPONENTS)

if(OpenCVModules_FOUND)
  foreach(module ${OpenCVModules_FIND_COMPONENTS})
    if(TARGET OpenCVModules::${module})
      continue()
    endif()
    add_library(OpenCVModules::${module} UNKNOWN IMPORTED)
    set_target_properties(OpenCVModules::${module} PROPERTIES IMPORTED_LOCATION ${OpenCVModules_${module}_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${OpenCVModules_INCLUDE_DIR})
    foreach(needed ${opencv_needs_${module}})
      if(NOT needed IN_LIST OpenCVModules_FIND_COMPONENTS)
        continue()
      endif()
      set_property(TARGET OpenCVModules::${module} APPEND PROPERTY INTERFACE_LINK_LIBRARIES OpenCVModules::${needed})
    endforeach()
  endforeach()
endif()
mark_as_advanced(OpenCVModules_INCLUDE_DIR)
