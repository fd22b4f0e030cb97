# Project-wide compile settings and helpers for the targets of every folder.

# Every target of the project: Unicode Win32, Windows 7 headers, warnings on.
add_library(vellomo_options INTERFACE)
target_compile_definitions(vellomo_options INTERFACE
  UNICODE _UNICODE WIN32 _WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX)
target_compile_options(vellomo_options INTERFACE
  $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra>)
# The project builds without warnings; a new one stops the build, so that it
# stays that way. Only the project's own targets: the third-party libraries
# are built by their own recipes, and their headers are system headers here.
option(VELLOMO_WERROR "Warnings stop the build of the project's own targets" ON)
if(VELLOMO_WERROR)
  target_compile_options(vellomo_options INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:-Werror>)
endif()
# No mingw runtime DLLs next to the programs.
target_link_options(vellomo_options INTERFACE -static -static-libgcc -static-libstdc++)
# Sections aligned in the file as in memory: the loader can then map an
# image's pages from the file as they are touched. With the toolchain's
# 512-byte alignment Wine reads the whole image into memory first, which for
# the launcher and the engine library is megabytes before the first line runs.
target_link_options(vellomo_options INTERFACE -Wl,--file-alignment,4096)

# vellomo_add_folder(DIR): adds the folder DIR (relative to the current
# one). A folder that does not exist yet is skipped; one that holds sources
# but no CMakeLists.txt stops the configuration, where it would otherwise
# drop out of the build unnoticed. A macro: the folder's variables reach the
# caller as with add_subdirectory.
macro(vellomo_add_folder dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  elseif(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    file(GLOB_RECURSE _vellomo_folder_sources ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    if(_vellomo_folder_sources)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir} holds sources but no CMakeLists.txt")
    endif()
  endif()
endmacro()

# Headers are included by their path in the repository ("ui/core/ControlUI.h"),
# but no target has the repository's root on its include path: each target
# gets an include folder of its own in the build tree, <build>/include/<target>,
# which holds links to its own source folders at their repository paths and
# nothing else. A target thus sees the folders of itself and of what it links
# (through PUBLIC links), and an include across the layers fails to compile.
# tools/check_layers.py checks the same table on every include of the tree.
# Made afresh at each configuration, so that no stale link stays.
file(REMOVE_RECURSE ${PROJECT_BINARY_DIR}/include)

# vellomo_include_folder(TARGET SCOPE DIR [AS PATH] [EXCEPT SUBDIR...]):
# puts the repository folder DIR in TARGET's include folder, on its include
# path with SCOPE (PUBLIC, PRIVATE or INTERFACE). AS puts it at PATH in
# place of its repository path (the engine's API headers are included as
# "include/cef_app.h"). EXCEPT leaves out subfolders of DIR that belong to
# other targets (base/net is a library of its own): DIR is then a folder of
# links to each of its other entries.
function(vellomo_include_folder target scope dir)
  cmake_parse_arguments(F "" "AS" "EXCEPT" ${ARGN})
  if(NOT F_AS)
    set(F_AS ${dir})
  endif()
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  set(source ${PROJECT_SOURCE_DIR}/${dir})
  if(NOT IS_DIRECTORY ${source})
    message(FATAL_ERROR "vellomo_include_folder(${target}): no folder ${dir}")
  endif()
  if(F_EXCEPT)
    file(MAKE_DIRECTORY ${root}/${F_AS})
    # Listed again at build time: a new header in DIR gets its link.
    file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${source} ${source}/*)
    list(REMOVE_ITEM entries ${F_EXCEPT})
    foreach(entry IN LISTS entries)
      file(CREATE_LINK ${source}/${entry} ${root}/${F_AS}/${entry} SYMBOLIC)
    endforeach()
  else()
    get_filename_component(parent ${root}/${F_AS} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${root}/${F_AS} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# vellomo_library(NAME SOURCES... [DEPS ...] [PRIVATE_DEPS ...] [FOLDER dir]
# [EXCEPT subdir...]): a static library of one folder, FOLDER (relative to
# the repository; by default the current one), whose headers whoever links
# it includes by their repository path ("base/string_w.h").
function(vellomo_library name)
  cmake_parse_arguments(L "" "FOLDER" "SOURCES;DEPS;PRIVATE_DEPS;EXCEPT" ${ARGN})
  if(NOT L_FOLDER)
    file(RELATIVE_PATH L_FOLDER ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  add_library(${name} STATIC ${L_SOURCES})
  if(L_EXCEPT)
    vellomo_include_folder(${name} PUBLIC ${L_FOLDER} EXCEPT ${L_EXCEPT})
  else()
    vellomo_include_folder(${name} PUBLIC ${L_FOLDER})
  endif()
  target_link_libraries(${name} PUBLIC vellomo_options ${L_DEPS} PRIVATE ${L_PRIVATE_DEPS})
endfunction()

# vellomo_test_rules(TEST...): how every test of the build runs, also those
# added with add_test (called in the folder that adds them).
# - It fails when its output shows a failure, whatever its exit code (a
#   program that failed and then crashed at exit may end with 0 under Wine):
#   GoogleTest's marker of a failed test, and the line the end-to-end scripts
#   print when they fail. Neither is printed by a run that passes.
# - It runs in a Wine session of its own (one of the "sessions" that
#   tools/wine/session.sh offers CTest; tools/wine/slot.sh): the focus, the
#   mouse, named objects and processes found by name are never another
#   test's.
function(vellomo_test_rules)
  set_tests_properties(${ARGN} PROPERTIES FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\];(^|\n)FAILED:"
    RESOURCE_GROUPS "sessions:1")
endfunction()

# vellomo_gtest(NAME LABEL area SOURCES... [LIBS ...] [TIMEOUT s]
#               [RESOURCES file.rc ...]): a GoogleTest program run under Wine
# by CTest, labelled with its area so that one area can be run alone
# (ctest -L base).
function(vellomo_gtest name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  # The debug checks are on in every test program (tests/CMakeLists.txt).
  target_link_libraries(${name} PRIVATE vellomo_options ${T_LIBS} vellomo_checks_on GTest::gmock
    GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "GTEST_COLOR=no")
  vellomo_test_rules(${name})
endfunction()

# vellomo_script_test(NAME LABEL area SCRIPT file [ARGS ...] [TIMEOUT s]):
# an end-to-end test written in Python on the Linux side; it drives the Wine
# programs through the emulator named in VELLOMO_EMULATOR and finds the build
# in VELLOMO_BUILD_DIR.
function(vellomo_script_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT;SCRIPT" "ARGS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # In the test's own Wine session: the script's own X input too.
  add_test(NAME ${name} COMMAND bash ${PROJECT_SOURCE_DIR}/tools/wine/slot.sh python3 ${T_SCRIPT} ${T_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL};e2e" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "VELLOMO_EMULATOR=${PROJECT_SOURCE_DIR}/tools/wine/emulator.sh;VELLOMO_BUILD_DIR=${PROJECT_BINARY_DIR};VELLOMO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  vellomo_test_rules(${name})
endfunction()

# vellomo_check_exports(TARGET NAMES name...): after each link of the DLL
# TARGET, checks that it exports every name exactly as a caller passes it to
# GetProcAddress (the 32-bit build decorates stdcall names).
function(vellomo_check_exports target)
  cmake_parse_arguments(E "" "" "NAMES" ${ARGN})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DDLL=$<TARGET_FILE:${target}> "-DNAMES=${E_NAMES}"
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake
    VERBATIM)
endfunction()
