# One static library per layer. Each layer stages its own headers once, in an include folder of
# its own (build/include/<library>/<layer>/..., symbolic links to src/), and exports that folder
# with its link: whoever links a layer sees its headers and, through its links, those of the
# layers below it, and nothing above. An include of a higher layer does not compile.
#
#   vx_add_layer(vximage LAYER image SOURCES a.cpp b.cpp LINKS vxplatform)
#
# A layer named with a slash (platform/headless) is staged as that subfolder alone; a plain
# layer is staged without its subfolders that are layers of their own.
set(VX_BACKEND_FOLDERS headless qt)

function(vx_stage_layer dir layer)
  set(src ${CMAKE_SOURCE_DIR}/src/${layer})
  if(layer MATCHES "/")
    get_filename_component(parent ${dir}/${layer} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${src} ${dir}/${layer} SYMBOLIC)
    return()
  endif()
  file(MAKE_DIRECTORY ${dir}/${layer})
  file(GLOB entries CONFIGURE_DEPENDS RELATIVE ${src} ${src}/*)
  foreach(entry ${entries})
    if(entry STREQUAL "CMakeLists.txt" OR (layer STREQUAL "platform" AND entry IN_LIST VX_BACKEND_FOLDERS))
      continue()
    endif()
    file(CREATE_LINK ${src}/${entry} ${dir}/${layer}/${entry} SYMBOLIC)
  endforeach()
endfunction()

function(vx_add_layer name)
  cmake_parse_arguments(L "" "LAYER" "SOURCES;LINKS" ${ARGN})
  if(L_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vx_add_layer(${name}): unknown arguments '${L_UNPARSED_ARGUMENTS}' "
                        "(a layer sees the layers it LINKS; there is no SEES list)")
  endif()
  list(TRANSFORM L_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/src/${L_LAYER}/)
  add_library(${name} STATIC ${L_SOURCES})
  set(dir ${CMAKE_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${dir})
  vx_stage_layer(${dir} ${L_LAYER})
  target_include_directories(${name} PUBLIC ${dir} ${VX_GENERATED_DIR})
  target_link_libraries(${name} PUBLIC ${L_LINKS})
  set_property(GLOBAL APPEND PROPERTY VX_LAYER_LIBRARIES ${name})
endfunction()
