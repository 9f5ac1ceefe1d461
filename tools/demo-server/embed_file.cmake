# Writes a C++ source that holds the bytes of INPUT as
#   const unsigned char <SYMBOL>[] (NUL-terminated) and const size_t <SYMBOL_SIZE>
# in namespace demo. Run as: cmake -DINPUT=.. -DOUTPUT=.. -DSYMBOL=.. -P embed_file.cmake
file(READ "${INPUT}" hex HEX)
get_filename_component(input_name "${INPUT}" NAME)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${input_name} by embed_file.cmake; do not edit.\n"
"#include <cstddef>\n"
"namespace demo {\n"
"extern const unsigned char ${SYMBOL}[];\n"
"extern const size_t ${SYMBOL}Size;\n"
"const unsigned char ${SYMBOL}[] = {\n${bytes}0x00};\n"
"const size_t ${SYMBOL}Size = ${byte_count};\n"
"}  // namespace demo\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
