// Build step: a script kept in UTF-8 in the repository becomes the line array of a program,
// in Windows-1252. kodal-embed SCRIPT OUTPUT.cpp
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "interpreter/interpreter.h"
#include "platform/text.h"
#include "programs/script_file.h"

namespace {

// Every byte outside printable ASCII is written as an octal escape, so no byte can end or
// bend the literal.
std::string Literal(const std::string& line) {
  std::string out = "\"";
  for (unsigned char c : line) {
    if (c >= 32 && c < 127 && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

int Fail(const char* script, const std::string& why) {
  std::fprintf(stderr, "kodal-embed: %s: %s\n", script, why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "uso: kodal-embed SCRIPT SAIDA.cpp\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return Fail(argv[1], "não pode ser lido");
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  if (!tirel::IsValidUtf8(text)) return Fail(argv[1], "não está em UTF-8");
  // A character without a Windows-1252 byte would silently become '?' in the program.
  size_t pos = 0;
  int line = 1;
  while (pos < text.size()) {
    if (text[pos] == '\n') ++line;
    long cp = tirel::DecodeUtf8(text, pos);
    if (tirel::CodePointToCp1252(cp) < 0)
      return Fail(argv[1], "linha " + std::to_string(line) + ": caractere U+" + std::to_string(cp) +
                               " não existe em Windows-1252");
  }
  tirel::ScriptText script = tirel::SplitScript(text, tirel::kMaxScriptLines);
  if (!script.error.empty()) return Fail(argv[1], script.error);

  std::ostringstream out;
  out << "// Generated from " << argv[1] << " by kodal-embed; do not edit.\n"
      << "#include <string>\n#include <vector>\n\n"
      << "namespace tirel {\nconst std::vector<std::string>& EmbeddedScript() {\n"
      << "  static const std::vector<std::string> lines = {\n";
  for (const auto& l : script.lines) out << "    " << Literal(l) << ",\n";
  out << "  };\n  return lines;\n}\n}  // namespace tirel\n";
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << out.str();
  return file ? 0 : Fail(argv[2], "não pode ser escrito");
}
