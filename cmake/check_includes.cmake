# Fails when a source file of a layer includes a project header from a folder the layer may not
# use. Run by the build before the layer's library is compiled:
#   cmake -DLAYER=html -DALLOWED="html|cli|guide|input" -DFILES="a.cpp|b.h" -DSTAMP=path -P ...
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" ALLOWED "${ALLOWED}")
string(REPLACE "|" ";" FILES "${FILES}")
foreach(file IN LISTS FILES)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    if(header MATCHES "^([^/]+)/")
      set(folder "${CMAKE_MATCH_1}")
      if(NOT folder IN_LIST ALLOWED)
        message(FATAL_ERROR "${file}: the ${LAYER} layer may not include \"${header}\" "
          "(it may use: ${ALLOWED})")
      endif()
    endif()
  endforeach()
endforeach()
file(WRITE "${STAMP}" "")
