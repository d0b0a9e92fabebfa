# The library's embedded resources, generated at build time: the gray profiles "sGray.icm" and
# "sGrayInv.icm" (section "Profiles", made with lcms2) and the default halftone
# "VardelS.600x600.hft" (section "Halftones"). On POSIX they are compiled into the library's
# resource directory (render/platform/posix/resources_posix.cpp); on Windows they are module
# resources (render/platform/win32/render.rc).
set(OXA_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources)
set(OXA_TOOLS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(OXA_RESOURCE_FILES ${OXA_RESOURCE_DIR}/sGray.icm ${OXA_RESOURCE_DIR}/sGrayInv.icm
                       ${OXA_RESOURCE_DIR}/VardelS.600x600.hft)

# The generators run where the build runs: a cross build makes them in a native build of
# their own.
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(native_dir ${CMAKE_BINARY_DIR}/native-generators)
  set(gen_gray_profiles ${native_dir}/gen_gray_profiles)
  set(gen_halftone ${native_dir}/gen_halftone)
  ExternalProject_Add(native_generators
    SOURCE_DIR ${OXA_TOOLS_DIR}/native
    BINARY_DIR ${native_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${gen_gray_profiles} ${gen_halftone})
  set(gen_gray_profiles_depends ${gen_gray_profiles} native_generators)
  set(gen_halftone_depends ${gen_halftone} native_generators)
else()
  include(${OXA_TOOLS_DIR}/generators.cmake)
  set(gen_gray_profiles gen_gray_profiles)
  set(gen_halftone gen_halftone)
  set(gen_gray_profiles_depends gen_gray_profiles)
  set(gen_halftone_depends gen_halftone)
endif()

add_custom_command(
  OUTPUT ${OXA_RESOURCE_DIR}/sGray.icm ${OXA_RESOURCE_DIR}/sGrayInv.icm
  COMMAND ${CMAKE_COMMAND} -E make_directory ${OXA_RESOURCE_DIR}
  COMMAND ${gen_gray_profiles} ${OXA_RESOURCE_DIR}
  DEPENDS ${gen_gray_profiles_depends}
  COMMENT "Generating the gray profiles"
  VERBATIM)
add_custom_command(
  OUTPUT ${OXA_RESOURCE_DIR}/VardelS.600x600.hft
  COMMAND ${CMAKE_COMMAND} -E make_directory ${OXA_RESOURCE_DIR}
  COMMAND ${gen_halftone} ${OXA_RESOURCE_DIR}/VardelS.600x600.hft
  DEPENDS ${gen_halftone_depends}
  COMMENT "Generating the default halftone"
  VERBATIM)

if(WIN32)
  # windres reads the generated files from the resource folder.
  set(OXA_RESOURCE_SCRIPT ${PROJECT_SOURCE_DIR}/render/platform/win32/render.rc)
  target_sources(render_obj PRIVATE ${OXA_RESOURCE_SCRIPT})
  set_source_files_properties(${OXA_RESOURCE_SCRIPT} PROPERTIES
    OBJECT_DEPENDS "${OXA_RESOURCE_FILES}" INCLUDE_DIRECTORIES ${OXA_RESOURCE_DIR})
endif()

if(NOT WIN32)
  set(OXA_RESOURCE_TABLE ${OXA_RESOURCE_DIR}/resource_table.inc)
  add_custom_command(
    OUTPUT ${OXA_RESOURCE_TABLE}
    COMMAND ${CMAKE_COMMAND} -DRESOURCE_DIR=${OXA_RESOURCE_DIR}
            -DENTRIES=Profiles/sGray.icm,Profiles/sGrayInv.icm,Halftones/VardelS.600x600.hft
            -DOUTPUT=${OXA_RESOURCE_TABLE} -P ${OXA_TOOLS_DIR}/embed_resources.cmake
    DEPENDS ${OXA_RESOURCE_FILES} ${OXA_TOOLS_DIR}/embed_resources.cmake
    COMMENT "Embedding the resources"
    VERBATIM)
  target_sources(render_obj PRIVATE ${OXA_RESOURCE_TABLE})
  target_include_directories(render_obj PRIVATE ${OXA_RESOURCE_DIR})
endif()
