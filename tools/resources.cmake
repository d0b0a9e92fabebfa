# The library's embedded resources, generated at build time: the gray profiles "sGray.icm" and
# "sGrayInv.icm" (section "Profiles", made with lcms2) and the default halftone
# "VardelS.600x600.hft" (section "Halftones"). On POSIX they are compiled into the library's
# resource directory (render/platform/posix/resources_posix.cpp).
set(OXA_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources)
set(OXA_TOOLS_DIR ${CMAKE_CURRENT_LIST_DIR})

add_executable(gen_gray_profiles ${OXA_TOOLS_DIR}/gen_gray_profiles.cpp)
target_link_libraries(gen_gray_profiles PRIVATE oxa::lcms2)
add_executable(gen_halftone ${OXA_TOOLS_DIR}/gen_halftone.cpp)

add_custom_command(
  OUTPUT ${OXA_RESOURCE_DIR}/sGray.icm ${OXA_RESOURCE_DIR}/sGrayInv.icm
  COMMAND ${CMAKE_COMMAND} -E make_directory ${OXA_RESOURCE_DIR}
  COMMAND gen_gray_profiles ${OXA_RESOURCE_DIR}
  DEPENDS gen_gray_profiles
  COMMENT "Generating the gray profiles"
  VERBATIM)
add_custom_command(
  OUTPUT ${OXA_RESOURCE_DIR}/VardelS.600x600.hft
  COMMAND ${CMAKE_COMMAND} -E make_directory ${OXA_RESOURCE_DIR}
  COMMAND gen_halftone ${OXA_RESOURCE_DIR}/VardelS.600x600.hft
  DEPENDS gen_halftone
  COMMENT "Generating the default halftone"
  VERBATIM)

if(NOT WIN32)
  set(OXA_RESOURCE_TABLE ${OXA_RESOURCE_DIR}/resource_table.inc)
  add_custom_command(
    OUTPUT ${OXA_RESOURCE_TABLE}
    COMMAND ${CMAKE_COMMAND} -DRESOURCE_DIR=${OXA_RESOURCE_DIR}
            -DENTRIES=Profiles/sGray.icm,Profiles/sGrayInv.icm,Halftones/VardelS.600x600.hft
            -DOUTPUT=${OXA_RESOURCE_TABLE} -P ${OXA_TOOLS_DIR}/embed_resources.cmake
    DEPENDS ${OXA_RESOURCE_DIR}/sGray.icm ${OXA_RESOURCE_DIR}/sGrayInv.icm
            ${OXA_RESOURCE_DIR}/VardelS.600x600.hft ${OXA_TOOLS_DIR}/embed_resources.cmake
    COMMENT "Embedding the resources"
    VERBATIM)
  target_sources(render_obj PRIVATE ${OXA_RESOURCE_TABLE})
  target_include_directories(render_obj PRIVATE ${OXA_RESOURCE_DIR})
endif()
