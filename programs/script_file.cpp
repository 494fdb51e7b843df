/*
 * Turns script bytes into lines. SplitScript drops a UTF-8 byte order mark, rejects NUL bytes,
 * converts valid UTF-8 to Windows-1252 and splits at LF. LoadScriptFile checks the path, reads the
 * file whole and passes it to SplitScript.
 */
#include "programs/script_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "platform/text.h"

namespace tirel {

ScriptText SplitScript(std::string_view bytes, size_t maxLines) {
  ScriptText out;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (bytes.find('\0') != std::string_view::npos) {
    out.error = "não é um arquivo de texto (contém bytes nulos)";
    return out;
  }
  // Bytes that are not valid UTF-8 are kept as they are and taken as Windows-1252.
  std::string text = IsValidUtf8(bytes) ? Utf8ToCp1252(bytes) : std::string(bytes);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl;
    // The check comes before each line is added, so exactly maxLines lines pass; a text with
    // maxLines+1 lines fails and keeps no lines.
    if (out.lines.size() == maxLines) {
      out.lines.clear();
      out.error = "tem mais de " + std::to_string(maxLines) + " linhas";
      return out;
    }
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.lines.push_back(std::move(line));
    // With no LF left the loop ends, so "a\n" gives one line and "a\n\n" gives two: "a" and "".
    pos = nl == std::string::npos ? text.size() : nl + 1;
  }
  return out;
}

ScriptText LoadScriptFile(const std::string& path, size_t maxLines) {
  ScriptText out;
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) {
    out.error = std::string("não pode ser aberto: ") + std::strerror(errno);
    return out;
  }
  // Directories, FIFOs and devices are refused before anything is opened.
  if (!S_ISREG(st.st_mode)) {
    out.error = "não é um arquivo comum";
    return out;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    out.error = std::string("não pode ser lido: ") + std::strerror(errno);
    return out;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    out.error = "não pode ser lido";
    return out;
  }
  return SplitScript(ss.str(), maxLines);
}

}  // namespace tirel
