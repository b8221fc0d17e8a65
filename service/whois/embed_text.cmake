# Writes OUTPUT, a C++ file that defines FUNCTION() returning the bytes of INPUT as a
# std::string_view. Run as: cmake -DINPUT=... -DOUTPUT=... -DFUNCTION=... -P embed_text.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT} at build time; do not edit.\n#include <string_view>\n\nnamespace kalvora::service {\n\nnamespace {\n// unsigned: the table holds UTF-8 text, whose bytes above 0x7F do not fit a signed char.\nconstexpr unsigned char kBytes[] = {\n${bytes}0};\n}  // namespace\n\nstd::string_view ${FUNCTION}() {\n    return {reinterpret_cast<const char*>(kBytes), sizeof(kBytes) - 1};\n}\n\n}  // namespace kalvora::service\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
