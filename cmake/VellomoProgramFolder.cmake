# The program folder as it ships, in <build>/program, made by one target,
# program_folder (part of the default build): whatever builds the folder
# builds all of it.
#
#   Vellomo.exe
#   bin\webhelper\libcef.dll, devtools_resources.pak, fonts\pingfang.ttf
#   bin\crashreport\Mervane.exe
#   bin\config\config.ini, ver.ini
#   bin\resource\Vellomo.ico
#
# The programs in the folder are stripped copies. The linked programs with
# their debug information stay where they were linked in the build tree,
# and the debug information alone goes to <build>/symbols/<name>.debug,
# which each stripped copy names in its .gnu_debuglink section (with a
# checksum), so that a debugger reading a crash dump finds the symbols.
if(NOT TARGET Vellomo OR NOT TARGET libcef OR NOT TARGET Mervane)
  return()
endif()

set(VELLOMO_PROGRAM_DIR ${PROJECT_BINARY_DIR}/program)
set(VELLOMO_SYMBOLS_DIR ${PROJECT_BINARY_DIR}/symbols)
set(_folder_outputs)

# vellomo_program_binary(TARGET SUBDIR): a stripped copy of TARGET's file in
# SUBDIR of the folder ("." for its top) and its debug information in the
# symbols folder.
function(vellomo_program_binary target subdir)
  get_target_property(_name ${target} OUTPUT_NAME)
  if(NOT _name)
    set(_name ${target})
  endif()
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "SHARED_LIBRARY")
    set(_file ${_name}.dll)
  else()
    set(_file ${_name}.exe)
  endif()
  if(subdir STREQUAL ".")
    set(_shown ${_file})
  else()
    set(_shown ${subdir}/${_file})
  endif()
  set(_out ${VELLOMO_PROGRAM_DIR}/${_shown})
  set(_debug ${VELLOMO_SYMBOLS_DIR}/${_file}.debug)
  add_custom_command(OUTPUT ${_out} ${_debug}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELLOMO_PROGRAM_DIR}/${subdir} ${VELLOMO_SYMBOLS_DIR}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${_debug}
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${_debug} $<TARGET_FILE:${target}> ${_out}
    DEPENDS ${target} $<TARGET_FILE:${target}>
    COMMENT "Program folder: ${_shown} stripped, symbols in symbols/${_file}.debug"
    VERBATIM)
  set(_folder_outputs ${_folder_outputs} ${_out} PARENT_SCOPE)
endfunction()

# vellomo_program_copy(SOURCE DEST [AFTER target...]): SOURCE copied to DEST
# under the folder; a SOURCE that a target of another folder makes names that
# target after AFTER.
function(vellomo_program_copy source dest)
  cmake_parse_arguments(C "" "" "AFTER" ${ARGN})
  get_filename_component(_dir ${VELLOMO_PROGRAM_DIR}/${dest} DIRECTORY)
  add_custom_command(OUTPUT ${VELLOMO_PROGRAM_DIR}/${dest}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${VELLOMO_PROGRAM_DIR}/${dest}
    DEPENDS ${source} ${C_AFTER}
    VERBATIM)
  set(_folder_outputs ${_folder_outputs} ${VELLOMO_PROGRAM_DIR}/${dest} PARENT_SCOPE)
endfunction()

vellomo_program_binary(Vellomo .)
vellomo_program_binary(libcef bin/webhelper)
vellomo_program_binary(Mervane bin/crashreport)
# The engine's build leaves its (empty) developer-tools pack beside the DLL.
vellomo_program_copy($<TARGET_FILE_DIR:libcef>/devtools_resources.pak bin/webhelper/devtools_resources.pak
  AFTER libcef)
vellomo_program_copy(${VELLOMO_PAGE_FONT} bin/webhelper/fonts/pingfang.ttf)
vellomo_program_copy(${PROJECT_SOURCE_DIR}/launcher/program/config.ini bin/config/config.ini)
vellomo_program_copy(${PROJECT_SOURCE_DIR}/launcher/program/ver.ini bin/config/ver.ini)
vellomo_program_copy(${VELLOMO_LAUNCHER_ICON} bin/resource/Vellomo.ico AFTER Vellomo)

add_custom_target(program_folder ALL DEPENDS ${_folder_outputs})
