# The programs that generate the library's resources; the including build provides oxa::lcms2.
add_executable(gen_gray_profiles ${CMAKE_CURRENT_LIST_DIR}/gen_gray_profiles.cpp)
target_link_libraries(gen_gray_profiles PRIVATE oxa::lcms2)
add_executable(gen_halftone ${CMAKE_CURRENT_LIST_DIR}/gen_halftone.cpp)
