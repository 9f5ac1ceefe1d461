# The include-direction check fails on planted offences: run over the small
# tree in tests/data/include_direction, it must fail and name the file, line
# and header of every line marked "planted" there, and of no other line.
# Run by CTest (include_direction_planted) as:
#   cmake -DSOURCE_DIR=<repository> -P include_direction_planted.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "include_direction_planted: pass -DSOURCE_DIR=<repository>")
endif()
set(tree ${SOURCE_DIR}/tests/data/include_direction)

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree}
                        -P ${SOURCE_DIR}/tests/include_direction.cmake
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
set(output "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "include_direction_planted: the check passed a tree with planted "
                      "back-includes:\n${output}")
endif()

# What the check must say: "file:line: includes "header"" for each planted line.
file(GLOB_RECURSE files RELATIVE ${tree} ${tree}/src/*.h ${tree}/src/*.cpp)
list(SORT files)
set(failures "")
set(expected 0)
foreach(file ${files})
  file(STRINGS ${tree}/${file} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "#include \"([^\"]+)\"")
      continue()
    endif()
    set(named "${file}:${number}: includes \"${CMAKE_MATCH_1}\"")
    string(FIND "${output}" "${named}" at)
    if(line MATCHES "// planted")
      math(EXPR expected "${expected} + 1")
      if(at EQUAL -1)
        string(APPEND failures "not named: ${named}\n")
      endif()
    elseif(NOT at EQUAL -1)
      string(APPEND failures "named but allowed: ${named}\n")
    endif()
  endforeach()
endforeach()
if(NOT output MATCHES "include_direction: ${expected} include\\(s\\) against the layers")
  string(APPEND failures "the count of offences is not ${expected}\n")
endif()
if(failures)
  message(FATAL_ERROR "include_direction_planted:\n${failures}the check said:\n${output}")
endif()
message(STATUS "include_direction_planted: the check fails and names the ${expected} planted includes")
