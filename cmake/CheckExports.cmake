# Script mode (cmake -P): fails when the DLL does not export each of NAMES
# under exactly that name. On 32 bits a stdcall export carries an "@N"
# suffix unless the link drops it (-Wl,--kill-at or a .def file), and
# GetProcAddress with the plain name then finds nothing.
#
#   cmake -DOBJDUMP=... -DDLL=... "-DNAMES=a;b" -P CheckExports.cmake
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()
# The name table lists one export a line ("\t[   3] VL_Start") up to an
# empty line.
set(entries)
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
if(start GREATER -1)
  string(SUBSTRING "${dump}" ${start} -1 table)
  string(FIND "${table}" "\n\n" end)
  if(end GREATER -1)
    string(SUBSTRING "${table}" 0 ${end} table)
  endif()
  string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n]+" entries "${table}")
endif()
set(exported)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\n\t\\[ *[0-9]+\\] " "" name "${entry}")
  list(APPEND exported "${name}")
endforeach()
set(missing)
foreach(name IN LISTS NAMES)
  if(NOT name IN_LIST exported)
    list(APPEND missing "${name}")
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missing_text)
  list(JOIN exported ", " exported_text)
  message(FATAL_ERROR "${DLL} does not export ${missing_text} under the looked-up name; it exports: ${exported_text}")
endif()
