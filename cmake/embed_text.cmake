# Compiles a text file into the program as `const std::string_view NAME` in namespace NAMESPACE.
# Included from CMake it defines kalvora_embed_text(); run as a script (what that function's build step
# does) it writes the C++ source: cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=kSymbol -DNAMESPACE=ns -P
# embed_text.cmake

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(KALVORA_EMBED_TEXT_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

  # kalvora_embed_text(<sources variable> <input file> <symbol> <namespace>): appends the generated
  # source to the list in <sources variable>. Users declare `extern const std::string_view <symbol>;`.
  function(kalvora_embed_text sources input symbol namespace)
    get_filename_component(input "${input}" ABSOLUTE)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp")
    add_custom_command(
      OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAME=${symbol} -DNAMESPACE=${namespace}
              -P ${KALVORA_EMBED_TEXT_SCRIPT}
      DEPENDS "${input}" "${KALVORA_EMBED_TEXT_SCRIPT}"
      COMMENT "Embedding ${input}")
    set(${sources} ${${sources}} "${output}" PARENT_SCOPE)
  endfunction()
  return()
endif()

file(READ "${INPUT}" content HEX)
string(LENGTH "${content}" hex_length)
# Two hex digits a byte, written as "\xHH" escapes in string pieces of 64 bytes (compilers limit
# the length of one literal piece, not of the concatenation).
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${content}")
string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f]){64})" "\\1\"\n    \"" escaped "${escaped}")
math(EXPR byte_count "${hex_length} / 2")
file(WRITE "${OUTPUT}.tmp"
     "// Generated from ${INPUT} by cmake/embed_text.cmake; do not edit.\n"
     "#include <string_view>\n\nnamespace ${NAMESPACE} {\n\n"
     "extern const std::string_view ${NAME};\n"
     "const std::string_view ${NAME}(\n    \"${escaped}\",\n    ${byte_count});\n\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
