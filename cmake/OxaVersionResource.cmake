# Windows version resources: oxa_version_resource(target "file description") gives a program or
# DLL a VERSIONINFO from the project's version (project(... VERSION ...), the one place it is
# set), so Windows shows the file version and an installer can tell an upgrade from a
# downgrade. The texts here are the same in every binary.
set(OXA_COMPANY "Corvane Halden")
set(OXA_PRODUCT "oxa printer driver")
set(OXA_VERSION_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version.rc.in)

function(oxa_version_resource target description)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(OXA_FILE_TYPE VFT_APP)
    set(suffix .exe)
  else()
    set(OXA_FILE_TYPE VFT_DLL)
    set(suffix .dll)
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(OXA_INTERNAL_NAME ${name})
  set(OXA_ORIGINAL_FILENAME ${name}${suffix})
  set(OXA_FILE_DESCRIPTION "${description}")
  # FILEVERSION takes four numbers; the project's version has three.
  set(OXA_VERSION_COMMAS
      "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${OXA_VERSION_TEMPLATE} ${script} @ONLY)
  target_sources(${target} PRIVATE ${script})
endfunction()
