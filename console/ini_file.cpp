#include "console/ini_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/text.h"

namespace tirel {
namespace {

struct Line {
  std::string_view text;  // without its line end
  size_t begin, end;      // byte range including the line end
};

// Calls f(line) for every line; stops when f returns false.
template <typename F>
void ForEachLine(std::string_view s, F f) {
  size_t pos = 0;
  while (pos < s.size()) {
    size_t nl = s.find('\n', pos);
    size_t end = nl == std::string_view::npos ? s.size() : nl + 1;
    std::string_view text = s.substr(pos, (nl == std::string_view::npos ? s.size() : nl) - pos);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (!f(Line{text, pos, end})) return;
    pos = end;
  }
}

// "[name]" -> name (trimmed); nullopt for other lines.
std::optional<std::string> SectionName(std::string_view line) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  size_t close = t.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trim(std::string_view(t).substr(1, close - 1));
}

// "key=value" -> key matches?  value returned through out.
bool KeyMatches(std::string_view line, std::string_view key, std::string_view* value) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  if (!Latin1EqualNoCase(Trim(line.substr(0, eq)), key)) return false;
  if (value) *value = line.substr(eq + 1);
  return true;
}

std::string Unquote(std::string v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
  return v;
}

}  // namespace

std::optional<std::string> ProfileLookup(std::string_view contents, std::string_view section,
                                         std::string_view key, size_t maxLength) {
  std::string wantSection = Trim(section), wantKey = Trim(key);
  bool inSection = false;
  std::optional<std::string> found;
  ForEachLine(contents, [&](const Line& l) {
    if (auto name = SectionName(l.text)) {
      if (found) return false;
      inSection = Latin1EqualNoCase(*name, wantSection);
      return true;
    }
    std::string_view value;
    if (inSection && KeyMatches(l.text, wantKey, &value)) {
      std::string v = Unquote(Trim(value));
      if (v.size() > maxLength) v.resize(maxLength);
      found = std::move(v);
      return false;
    }
    return true;
  });
  return found;
}

std::string ProfileUpdate(std::string_view contents, std::string_view section, std::string_view key,
                          std::string_view value) {
  std::string wantSection = Trim(section), wantKey = Trim(key);
  std::string clean(value);
  // A line break inside a value would turn the rest of it into lines of its own.
  for (char& c : clean)
    if (c == '\r' || c == '\n') c = ' ';
  std::string entry = wantKey + "=" + clean + "\r\n";
  bool inSection = false, sectionSeen = false;
  size_t replaceBegin = std::string::npos, replaceEnd = 0, insertAt = std::string::npos;
  ForEachLine(contents, [&](const Line& l) {
    if (auto name = SectionName(l.text)) {
      if (inSection) return false;  // end of our section: insert after its last entry
      inSection = !sectionSeen && Latin1EqualNoCase(*name, wantSection);
      if (inSection) {
        sectionSeen = true;
        insertAt = l.end;
      }
      return true;
    }
    if (!inSection) return true;
    if (KeyMatches(l.text, wantKey, nullptr)) {
      replaceBegin = l.begin;
      replaceEnd = l.end;
      return false;
    }
    if (!Trim(l.text).empty()) insertAt = l.end;
    return true;
  });
  std::string out(contents);
  auto lineEndBefore = [&](size_t at) {
    return at > 0 && out[at - 1] != '\n' ? std::string("\r\n") : std::string();
  };
  if (replaceBegin != std::string::npos) {
    out.replace(replaceBegin, replaceEnd - replaceBegin, entry);
  } else if (sectionSeen) {
    out.insert(insertAt, lineEndBefore(insertAt) + entry);
  } else {
    std::string block = lineEndBefore(out.size());
    if (!out.empty()) block += "\r\n";
    block += "[" + wantSection + "]\r\n" + entry;
    out += block;
  }
  return out;
}

namespace {
std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

std::optional<std::string> ProfileRead(const std::string& path, std::string_view section,
                                       std::string_view key, size_t maxLength) {
  auto contents = ReadWholeFile(path);
  if (!contents) return std::nullopt;
  return ProfileLookup(*contents, section, key, maxLength);
}

bool ProfileWrite(const std::string& path, std::string_view section, std::string_view key,
                  std::string_view value) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Through a symbolic link the file it names is rewritten, and the link stays a link.
  fs::path target = fs::weakly_canonical(path, ec);
  if (ec) target = path;
  const fs::file_status status = fs::status(target, ec);
  const bool exists = fs::exists(status);
  const std::optional<std::string> contents = exists ? ReadWholeFile(target.string()) : std::string();
  // A file that is there but cannot be read is never replaced: every setting in it would go.
  if (!contents) return false;
  const std::string updated = ProfileUpdate(*contents, section, key, value);
  // Written beside and renamed, so a crash never leaves half a configuration file; the copy
  // takes the file's mode before it holds anything.
  const std::string tmp = target.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    if (exists) fs::permissions(tmp, status.permissions(), ec);
    out.write(updated.data(), static_cast<std::streamsize>(updated.size()));
    if (!out) {
      out.close();
      fs::remove(tmp, ec);
      return false;
    }
  }
  if (std::rename(tmp.c_str(), target.c_str()) == 0) return true;
  fs::remove(tmp, ec);
  return false;
}

}  // namespace tirel
