# One static library per layer, each compiled against an include folder of its own that holds
# only its own headers and those of the layers below it, so an include of a higher layer does
# not compile. The folder is build/include/<library>/<layer>/..., symbolic links to src/.
#
#   vx_add_layer(vximage LAYER image SEES platform SOURCES a.cpp b.cpp LINKS vxplatform)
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

# Gives target an include folder of its own with the layers it may see, and the generated headers.
function(vx_layer_includes target)
  set(dir ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${dir})
  foreach(layer ${ARGN})
    vx_stage_layer(${dir} ${layer})
  endforeach()
  target_include_directories(${target} PRIVATE ${dir} ${VX_GENERATED_DIR})
endfunction()

function(vx_add_layer name)
  cmake_parse_arguments(L "" "LAYER" "SEES;SOURCES;LINKS" ${ARGN})
  list(TRANSFORM L_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/src/${L_LAYER}/)
  add_library(${name} STATIC ${L_SOURCES})
  vx_layer_includes(${name} ${L_SEES} ${L_LAYER})
  target_link_libraries(${name} PUBLIC ${L_LINKS})
  set_property(GLOBAL APPEND PROPERTY VX_LAYER_LIBRARIES ${name})
endfunction()
