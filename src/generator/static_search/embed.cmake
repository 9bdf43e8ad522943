# Writes OUTPUT, a C++ file that holds the bytes of INPUT for ScriptText (see script.h).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR length "${digits} / 2")
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}" "// Made by embed.cmake from search.js: edit that file, not this one.\n"
  "#include \"generator/static_search/script.h\"\n"
  "namespace generator::static_search {\n"
  "namespace {\n"
  "const unsigned char kBytes[] = {${bytes}0};\n"
  "}  // namespace\n"
  "std::string_view ScriptText() {\n"
  "  return std::string_view(reinterpret_cast<const char*>(kBytes), ${length});\n"
  "}\n"
  "}  // namespace generator::static_search\n")
