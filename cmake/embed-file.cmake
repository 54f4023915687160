# Writes a C++ source that holds the bytes of a file, for the network built
# into the engine: cmake -DINPUT=<file> -DOUTPUT=<source> -DNAME=<symbol> -P embed-file.cmake
# The source defines `const unsigned char NAME[]` and `const std::size_t NAME_size`.
# With -DSIZES=<bytes>,<bytes>,... (the sizes a network file may have) and
# -DMAGIC=<the first bytes, in hex> a file of another size or beginning is
# refused here rather than by the program.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
if(DEFINED SIZES)
  string(REPLACE "," ";" sizes "${SIZES}")
  list(FIND sizes "${size}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${INPUT}: ${size} bytes, not one of the sizes of a network file (${SIZES})")
  endif()
endif()
if(DEFINED MAGIC)
  string(LENGTH "${MAGIC}" magic_length)
  string(SUBSTRING "${hex}" 0 ${magic_length} start)
  if(NOT start STREQUAL MAGIC)
    message(FATAL_ERROR "${INPUT}: not a network file (it begins ${start}, not ${MAGIC})")
  endif()
endif()
# Sixteen bytes a line, each as 0xNN.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
       "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
if(size EQUAL 0)
  set(bytes "0")
endif()
file(WRITE "${OUTPUT}.tmp"
     "// Generated from ${INPUT} by embed-file.cmake: do not edit.\n"
     "#include <cstddef>\n\n"
     "extern const unsigned char ${NAME}[];\n"
     "extern const std::size_t ${NAME}_size;\n"
     "alignas(32) const unsigned char ${NAME}[] = {\n${bytes}};\n"
     "const std::size_t ${NAME}_size = ${size};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
