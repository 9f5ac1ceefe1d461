# Fails when a file includes a header of a higher layer. Run by CTest
# (include_direction) as: cmake -DSOURCE_DIR=<repository> -P include_direction.cmake
#
# Layers, lowest first; a file may include headers of its own layer and of
# the layers below it:
#   0 core      src/core (and no Qt header at all)
#   1 platform  src/platform
#   2 player    src/player
#   3 widgets   src/ui src/stage src/lists src/oauth src/shell
#   4 app       src/app (may also include the bundled server)
# Within the widgets the folders are ordered too, lowest first, and a folder
# includes only its own headers and those of lower folders (never one of its
# rank or above):
#   0 ui                  the widgets' base: UiServices, the message box
#   1 stage lists oauth   the stage view, the list dialogs, the sign-in
#   2 shell               the application and the main frame
# tools/demo-server includes the core and its own headers only (no Qt).
# Every offence is printed as "file:line: includes "header" (...)".
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "include_direction: pass -DSOURCE_DIR=<repository>")
endif()

set(LAYER_core 0)
set(LAYER_platform 1)
set(LAYER_player 2)
set(LAYER_ui 3)
set(LAYER_stage 3)
set(LAYER_lists 3)
set(LAYER_oauth 3)
set(LAYER_shell 3)
set(LAYER_app 4)
set(LAYER_NAMES core platform player widgets app)
# The order of the widgets' folders.
set(RANK_ui 0)
set(RANK_stage 1)
set(RANK_lists 1)
set(RANK_oauth 1)
set(RANK_shell 2)

file(GLOB DEMO_SERVER_HEADERS RELATIVE ${SOURCE_DIR}/tools/demo-server ${SOURCE_DIR}/tools/demo-server/*.h)
file(GLOB_RECURSE FILES RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp
     ${SOURCE_DIR}/tools/demo-server/*.h ${SOURCE_DIR}/tools/demo-server/*.cpp)
list(SORT FILES)

set(offences 0)
foreach(file ${FILES})
  # The file's layer: src/<folder>/..., or the bundled server.
  if(file MATCHES "^src/([^/]+)/")
    set(folder ${CMAKE_MATCH_1})
    if(NOT DEFINED LAYER_${folder})
      message(NOTICE "${file}: the folder src/${folder} belongs to no layer (tests/include_direction.cmake)")
      math(EXPR offences "${offences} + 1")
      continue()
    endif()
    set(own ${LAYER_${folder}})
    list(GET LAYER_NAMES ${own} ownName)
    set(server FALSE)
  else()
    set(own 0)
    set(ownName "the bundled server (core only)")
    set(server TRUE)
  endif()

  file(STRINGS ${SOURCE_DIR}/${file} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(bracket "${CMAKE_MATCH_1}")
    set(closing "\"")
    if(bracket STREQUAL "<")
      set(closing ">")
    endif()
    set(header "${CMAKE_MATCH_2}")
    set(problem "")
    if(bracket STREQUAL "<")
      # Qt headers: never in the core or the bundled server.
      if(own EQUAL 0 AND header MATCHES "^Q")
        set(problem "a Qt header in ${ownName}")
      endif()
    elseif(header MATCHES "^([^/]+)/")
      set(top ${CMAKE_MATCH_1})
      if(NOT DEFINED LAYER_${top})
        set(problem "a header outside the layers' folders")
      else()
        set(theirs ${LAYER_${top}})
        list(GET LAYER_NAMES ${theirs} theirName)
        if(theirs GREATER own)
          set(problem "${theirName} header in ${ownName}: a layer includes only its own and lower layers")
        elseif(NOT server AND NOT top STREQUAL folder AND DEFINED RANK_${top}
               AND DEFINED RANK_${folder} AND NOT RANK_${top} LESS RANK_${folder})
          set(problem "src/${top} header in src/${folder}: a widgets folder includes only its own and lower folders (ui < stage, lists, oauth < shell)")
        endif()
      endif()
    elseif(header IN_LIST DEMO_SERVER_HEADERS)
      # The bundled server's own headers: for itself and the app.
      if(NOT server AND NOT own EQUAL 4)
        set(problem "the bundled server's header in ${ownName}: only the app may use the server")
      endif()
    else()
      set(problem "a header that belongs to no layer")
    endif()
    if(problem)
      message(NOTICE "${file}:${number}: includes ${bracket}${header}${closing}: ${problem}")
      math(EXPR offences "${offences} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH FILES checked)
if(offences GREATER 0)
  message(FATAL_ERROR "include_direction: ${offences} include(s) against the layers in ${checked} files")
endif()
message(STATUS "include_direction: ${checked} files, every include follows the layers and the widgets folders' order")
