# Runs one checker over one file for ctest:
#   cmake -DTOOL=NAME "-DARGS=ARGUMENTS" -DFILE=FILE -P check_tool.cmake
# A checker that is not installed skips the test. The file fails when the checker exits non-zero
# or says anything on a run that should be silent (groff's warnings, desktop-file-validate's
# hints and warnings); appstreamcli always reports, so only its exit status counts.
cmake_minimum_required(VERSION 3.25)
set(tool ${TOOL})
separate_arguments(args UNIX_COMMAND "${ARGS}")
set(file ${FILE})
find_program(tool_path ${tool})
if(NOT tool_path)
  message("SKIPPED: ${tool} is not installed")
  return()
endif()
execute_process(COMMAND ${tool_path} ${args} ${file}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT out STREQUAL "")
  message("${out}")
endif()
if(NOT rc EQUAL 0 OR (NOT tool STREQUAL "appstreamcli" AND NOT out STREQUAL ""))
  message(FATAL_ERROR "${tool} rejects ${file}")
endif()
