# Script mode (cmake -P): checks what render.dll shows the outside world through
# `objdump -p`: exactly the two exports, and imports from system DLLs only (the C++ and GCC
# runtimes and the thread library are linked in, so no mingw runtime DLL is needed), none of
# them one the plug-in must load from the system folder.
#   -DOBJDUMP=the mingw objdump   -DDLL=the plug-in
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

# Export names follow "[Ordinal/Name Pointer] Table" as lines "[   0] Name". The brackets go
# before the rows become a list: CMake lists do not split inside brackets.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[ *[0-9]+\\] [^\n]+\n)*)" table "${dump}")
string(REGEX REPLACE "[ \t]+\\[ *[0-9]+\\] ([^\n]+)\n" "\\1;" exports "${CMAKE_MATCH_1}")
list(FILTER exports EXCLUDE REGEX "^$")
list(SORT exports)
if(NOT exports STREQUAL "OxaCanUnloadNow;OxaRegisterPlugin")
  message(FATAL_ERROR "render.dll exports [${exports}], not exactly OxaCanUnloadNow and OxaRegisterPlugin")
endif()

set(system_dlls ADVAPI32.DLL KERNEL32.DLL MSVCRT.DLL OLEAUT32.DLL)
# Not KnownDLLs: an import by name would be looked for in the host program's folder first, so
# the plug-in loads these from the system folder itself.
set(loaded_from_the_system_folder MSCMS.DLL)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "no import table found in ${DLL}")
endif()
list(TRANSFORM imports REPLACE "^DLL Name: " "")
foreach(name IN LISTS imports)
  string(TOUPPER "${name}" upper)
  if(upper IN_LIST loaded_from_the_system_folder)
    message(FATAL_ERROR "render.dll imports ${name}, which it must load from the system folder")
  endif()
  if(NOT upper IN_LIST system_dlls)
    message(FATAL_ERROR "render.dll needs ${name}, which is not a system DLL")
  endif()
endforeach()
message(STATUS "render.dll exports ${exports} and needs ${imports}")
