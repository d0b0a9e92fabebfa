# Script mode (cmake -P): writes the library's resource table for the POSIX resource directory.
#   -DRESOURCE_DIR=folder holding the generated files
#   -DENTRIES=Section/name,Section/name,...  (each file is RESOURCE_DIR/name)
#   -DOUTPUT=the include fragment to write
# The fragment defines kResourceEntries, one OxaResourceEntry per file, over byte arrays.
string(REPLACE "," ";" entries "${ENTRIES}")
set(arrays "")
set(rows "")
set(index 0)
foreach(entry IN LISTS entries)
  string(REGEX MATCH "^([^/]+)/(.+)$" matched "${entry}")
  if(NOT matched)
    message(FATAL_ERROR "bad resource entry: ${entry}")
  endif()
  set(section "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  file(READ "${RESOURCE_DIR}/${name}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "// ${section}/${name}\nconst uint8_t kResource${index}[] = {\n    ${bytes}\n};\n")
  string(APPEND rows "    {\"${section}\", \"${name}\", 0, kResource${index}, sizeof kResource${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp"
  "// Generated at build time by tools/embed_resources.cmake: do not edit.\n"
  "${arrays}\n"
  "const OxaResourceEntry kResourceEntries[] = {\n${rows}};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
