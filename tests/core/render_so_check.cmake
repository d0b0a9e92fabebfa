# Script mode (cmake -P): checks what render.so shows the outside world: exactly the two
# exports among its defined dynamic symbols (everything else, the linked-in C++ runtime
# included, stays local), and no need for the C++ runtime's shared library.
#   -DNM=nm   -DREADELF=readelf   -DMODULE=the plug-in
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -D --defined-only --format=just-symbols ${MODULE}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX REPLACE "\n$" "" symbols "${symbols}")
string(REPLACE "\n" ";" exports "${symbols}")
list(SORT exports)
if(NOT exports STREQUAL "OxaCanUnloadNow;OxaRegisterPlugin")
  message(FATAL_ERROR "render.so exports [${exports}], not exactly OxaCanUnloadNow and OxaRegisterPlugin")
endif()

execute_process(COMMAND ${READELF} -d ${MODULE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf failed on ${MODULE}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
if(needed MATCHES "libstdc\\+\\+|libgcc_s")
  message(FATAL_ERROR "render.so needs the shared C++ runtime: ${needed}")
endif()
message(STATUS "render.so exports ${exports}; ${needed}")
