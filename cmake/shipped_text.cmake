# Makes a shipped text file at build time:
#   cmake -DFORM=<form> -DINPUT=<file> -DOUTPUT=<file> [-DVERSION=<version>] -P shipped_text.cmake
# FORM is one of
#   man-gz   a manual page with its version filled in, compressed with gzip -9n (no name, no time
#            stamp: the same page always gives the same bytes), for Unix installations;
#   man-txt  a manual page with its version filled in, set as plain UTF-8 text (no overstriking;
#            the pages name files such as Übersicht.ng) with CR LF line ends, for the Windows
#            archive;
#   gz       any file compressed as above;
#   crlf     any text file with CR LF line ends, for the Windows archive.
cmake_minimum_required(VERSION 3.25)
foreach(var FORM INPUT OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "shipped_text.cmake: ${var} not given")
  endif()
endforeach()

set(source ${INPUT})
if(FORM MATCHES "^man-")
  # A manual page names the version in its header as @PROJECT_VERSION@; the page with the
  # version filled in is kept in pages/ beside OUTPUT.
  set(PROJECT_VERSION ${VERSION})
  get_filename_component(dir ${OUTPUT} DIRECTORY)
  get_filename_component(name ${INPUT} NAME)
  set(source ${dir}/pages/${name})
  configure_file(${INPUT} ${source} @ONLY)
endif()

if(FORM STREQUAL "man-gz" OR FORM STREQUAL "gz")
  execute_process(COMMAND gzip -9n -c INPUT_FILE ${source} OUTPUT_FILE ${OUTPUT}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${source} failed: ${status}")
  endif()
elseif(FORM STREQUAL "man-txt" OR FORM STREQUAL "crlf")
  if(FORM STREQUAL "man-txt")
    execute_process(COMMAND groff -man -Tutf8 -P-cbou -rHY=0 -ww INPUT_FILE ${source}
      OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
      message(FATAL_ERROR "groff ${INPUT}: ${status}\n${warnings}")
    endif()
    # One empty line between parts, as a pager shows the page (groff leaves three under the
    # header and above the footer).
    string(REGEX REPLACE "\n\n\n+" "\n\n" text "${text}")
  else()
    file(READ ${source} text)
  endif()
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${OUTPUT} "${text}")
else()
  message(FATAL_ERROR "shipped_text.cmake: unknown FORM '${FORM}'")
endif()
