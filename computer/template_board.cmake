# Writes the holes of the new game's template as a C++ table, for the programs that
# need the board without reading a file (the engine program and its tests):
#   cmake -DTEMPLATE=<ZIRVAN2.IND> -DOUTPUT=<file.cpp> -P template_board.cmake
file(STRINGS "${TEMPLATE}" lines)
set(rows "")
set(count 0)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  string(REGEX MATCHALL "-?[0-9]+" numbers "${line}")
  list(LENGTH numbers found)
  if(count LESS 121 AND found EQUAL 9 AND line MATCHES "^[-0-9 ]+$")
    string(REGEX REPLACE " +" ", " row "${line}")
    string(APPEND rows "    {${row}},\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(NOT count EQUAL 121)
  message(FATAL_ERROR "${TEMPLATE}: ${count} holes found, 121 expected")
endif()
file(WRITE "${OUTPUT}.new"
"// Written at build time from the new game's template; do not edit.
#include \"computer/template_board.h\"

// x, y, the six neighbours, the branch of the piece there (-1: none); one row a hole.
const int16_t TemplateHoleRows[HoleCount][9] = {
${rows}};
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
