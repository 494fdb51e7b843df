#include "platform/trace.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/text.h"

namespace tirel {
namespace {

FILE* g_file = nullptr;
bool g_checked = false;
bool g_hideTyping = false;

std::string Masked(std::string_view kind, std::string_view detail) {
  if (kind == "key") return "*";
  std::string out(detail);
  for (char& c : out)
    if (static_cast<unsigned char>(c) >= 32) c = '*';
  return out;
}

FILE* File() {
  if (!g_checked) {
    g_checked = true;
    const char* path = std::getenv("TIREL_TRACE");
    if (path && *path) {
      g_file = std::fopen(path, "a");
      if (!g_file) std::fprintf(stderr, "tirel: não foi possível abrir o arquivo de traço %s\n", path);
    }
  }
  return g_file;
}

std::string Escape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (static_cast<unsigned char>(c) < 32 || c == 127) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace

bool TraceEnabled() { return File() != nullptr; }

void TraceUtf8(std::string_view kind, std::string_view detailUtf8) {
  FILE* f = File();
  if (!f) return;
  std::string line(kind);
  line += '\t';
  line += Escape(detailUtf8);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), f);
  // Line-buffered in effect: a test reading the trace after a crash still sees every event.
  std::fflush(f);
}

void Trace(std::string_view kind, std::string_view detailCp1252) {
  if (!File()) return;
  if (g_hideTyping && (kind == "key" || kind == "write")) return TraceUtf8(kind, Masked(kind, detailCp1252));
  TraceUtf8(kind, Cp1252ToUtf8(detailCp1252));
}

void TraceHideTyping(bool on) { g_hideTyping = on; }

void TraceReopen() {
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
  g_checked = false;
}

void TraceFlush() {
  if (g_file) std::fflush(g_file);
}

}  // namespace tirel
