# Delay-load import libraries of system DLLs that the programs use only after
# their first window is up (the HTTP-DNS client, the off-screen renderer, the
# MAC address, desktop composition). Each DLL costs milliseconds to load
# under Wine at process start; delay-loaded, it is loaded at its first call.
#
# vellomo_delay_import(NAME DLL): target delay::NAME links the delay-load
# import library of DLL (with the toolchain's delay-load helper) in place of
# the toolchain's lib${NAME}.a. The functions are taken from that library;
# its data exports are left out (they cannot be delay-loaded).

string(REGEX REPLACE "-g\\+\\+-posix$" "-dlltool" VELLOMO_DLLTOOL "${CMAKE_CXX_COMPILER}")

function(vellomo_delay_import name dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${name}.a
    OUTPUT_VARIABLE import_lib OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${import_lib}" OR NOT EXISTS "${import_lib}")
    message(FATAL_ERROR "No import library lib${name}.a in the toolchain")
  endif()
  execute_process(COMMAND ${CMAKE_NM} -g "${import_lib}" OUTPUT_VARIABLE symbols
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${CMAKE_NM} cannot read ${import_lib}")
  endif()
  # 32-bit names carry a leading underscore (and stdcall's @N); 64-bit none.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(prefix "_")
    set(kill_at --kill-at)
  else()
    set(prefix "")
    set(kill_at "")
  endif()
  string(REGEX MATCHALL "[0-9a-fA-F]+ T ${prefix}[A-Za-z0-9_@]+" code "${symbols}")
  set(def "LIBRARY ${dll}\nEXPORTS\n")
  foreach(entry IN LISTS code)
    string(REGEX REPLACE "^[0-9a-fA-F]+ T ${prefix}" "" function "${entry}")
    string(APPEND def "${function}\n")
  endforeach()
  set(dir ${PROJECT_BINARY_DIR}/delay_imports)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/${name}.def.new "${def}")
  file(COPY_FILE ${dir}/${name}.def.new ${dir}/${name}.def ONLY_IF_DIFFERENT)
  file(REMOVE ${dir}/${name}.def.new)
  set(out ${dir}/lib${name}_delay.a)
  if(NOT EXISTS ${out} OR ${dir}/${name}.def IS_NEWER_THAN ${out})
    execute_process(COMMAND ${VELLOMO_DLLTOOL} ${kill_at} --dllname ${dll} --input-def ${dir}/${name}.def
                            --output-delaylib ${out}
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${VELLOMO_DLLTOOL} cannot make the delay-load library of ${dll}")
    endif()
  endif()
  add_library(delay::${name} INTERFACE IMPORTED GLOBAL)
  set_property(TARGET delay::${name} PROPERTY INTERFACE_LINK_LIBRARIES ${out} delayimp)
endfunction()

vellomo_delay_import(iphlpapi iphlpapi.dll)
vellomo_delay_import(winhttp winhttp.dll)
vellomo_delay_import(opengl32 opengl32.dll)
vellomo_delay_import(dwmapi dwmapi.dll)
vellomo_delay_import(comctl32 comctl32.dll)
