/*
 * Splits a media command into words, picks the parser for its verb from kVerbs and fills an
 * MciCommand. Each command needs a verb and a device word. Verbs and keywords are compared after
 * upper-casing, while device, alias and file names keep their case. Each verb parser reads the
 * remaining words through Reader and refuses any word it does not know, so a command is taken
 * whole or not at all.
 */
#include "platform/mci_command.h"

#include <cctype>
#include <limits>
#include <vector>

#include "platform/text.h"

namespace tirel::platform {
namespace {

// Words: runs of non-blanks, or a double-quoted text that may hold blanks.
std::optional<std::vector<std::string>> Words(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (true) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size()) return words;
    // A quoted word ends at the next quote, with no escapes. An unclosed quote refuses the whole
    // command, and "" yields an empty word.
    if (text[i] == '"') {
      size_t end = text.find('"', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      words.emplace_back(text.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t start = i;
      while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
      words.emplace_back(text.substr(start, i - start));
    }
  }
}

std::optional<int64_t> Number(const std::string& word) {
  // A leading '-' counts only when digits follow. At most 15 digits keeps n below 10^15, so it
  // cannot overflow.
  size_t i = word.size() > 1 && word[0] == '-' ? 1 : 0;
  if (i == word.size() || word.size() - i > 15) return std::nullopt;
  int64_t n = 0;
  for (size_t k = i; k < word.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(word[k]))) return std::nullopt;
    n = n * 10 + (word[k] - '0');
  }
  return i ? -n : n;
}

// The flags every command may carry; the player always answers at once.
bool IsFlag(const std::string& upper) { return upper == "WAIT" || upper == "NOTIFY"; }

// "mpegvideo!C:\x.mp3" names the file with the device type in front.
std::string WithoutDeviceType(const std::string& name) {
  size_t bang = name.find('!');
  // A '!' after a slash or backslash is part of the file name: "C:\a!b.mp3" stays whole, while
  // "mpegvideo!C:\x.mp3" becomes "C:\x.mp3".
  if (bang == std::string::npos || name.find_first_of("\\/") < bang) return name;
  return name.substr(bang + 1);
}

class Reader {
 public:
  explicit Reader(std::vector<std::string> words) : words_(std::move(words)) {}
  bool Done() const { return pos_ >= words_.size(); }
  // Past the end, Next returns an empty word, so a keyword missing its value is refused like an
  // empty value.
  std::string Next() { return Done() ? std::string() : words_[pos_++]; }
  std::string NextUpper() { return AsciiUpper(Next()); }
  // A word that is not a number is still consumed.
  std::optional<int64_t> NextNumber() { return Done() ? std::nullopt : Number(Next()); }

 private:
  std::vector<std::string> words_;
  size_t pos_ = 0;
};

bool ParseOpen(Reader& r, MciCommand& c) {
  c.device = WithoutDeviceType(c.device);
  if (c.device.empty()) return false;  // "mpegvideo!" names no file
  while (!r.Done()) {
    std::string word = r.NextUpper();
    if (word == "ALIAS") {
      c.alias = r.Next();
      if (c.alias.empty()) return false;
    } else if (word == "TYPE") {
      // The TYPE value must be present, but it is read and dropped.
      if (r.Next().empty()) return false;
    } else if (!IsFlag(word) && word != "SHAREABLE") {
      return false;
    }
  }
  return true;
}

bool ParsePlay(Reader& r, MciCommand& c) {
  while (!r.Done()) {
    std::string word = r.NextUpper();
    if (word == "FROM") {
      // FROM and TO may repeat; the last one given wins.
      if (!(c.from = r.NextNumber())) return false;
    } else if (word == "TO") {
      if (!(c.to = r.NextNumber())) return false;
    } else if (!IsFlag(word)) {
      return false;
    }
  }
  return true;
}

bool ParseSeek(Reader& r, MciCommand& c) {
  while (!r.Done()) {
    std::string word = r.NextUpper();
    if (word == "TO") {
      std::string where = r.NextUpper();
      // END is stored as INT64_MAX. Without a TO clause the seek is refused by the final check.
      if (where == "START") c.to = 0;
      else if (where == "END") c.to = std::numeric_limits<int64_t>::max();
      else if (!(c.to = Number(where))) return false;
    } else if (!IsFlag(word)) {
      return false;
    }
  }
  return c.to.has_value();
}

bool ParseStatus(Reader& r, MciCommand& c) {
  struct Name {
    std::string_view word;
    MciItem item;
  };
  static constexpr Name kItems[] = {
      {"MODE", MciItem::Mode}, {"LENGTH", MciItem::Length}, {"POSITION", MciItem::Position}, {"READY", MciItem::Ready}};
  // The word after the device must name an item. An unknown word leaves None and refuses the
  // command.
  std::string word = r.NextUpper();
  for (const auto& n : kItems)
    if (word == n.word) c.item = n.item;
  if (c.item == MciItem::None) return false;
  while (!r.Done())
    if (!IsFlag(r.NextUpper())) return false;
  return true;
}

// setaudio A [left|right] volume to V
bool ParseSetAudio(Reader& r, MciCommand& c) {
  std::string word = r.NextUpper();
  if (word == "LEFT" || word == "RIGHT") {
    c.channel = word == "LEFT" ? MciChannel::Left : MciChannel::Right;
    word = r.NextUpper();
  }
  // "setaudio m left volume to 1500" gives channel Left and volume 1000. A negative volume is
  // refused, and larger ones are capped at 1000.
  if (word != "VOLUME" || r.NextUpper() != "TO") return false;
  auto v = r.NextNumber();
  if (!v || *v < 0) return false;
  c.volume = static_cast<int>(std::min<int64_t>(*v, 1000));
  while (!r.Done())
    if (!IsFlag(r.NextUpper())) return false;
  return true;
}

bool ParseWindow(Reader& r, MciCommand&) {
  // The handle must be a number, but its value is not kept.
  if (r.NextUpper() != "HANDLE" || !r.NextNumber()) return false;
  while (!r.Done())
    if (!IsFlag(r.NextUpper())) return false;
  return true;
}

bool OnlyFlags(Reader& r, MciCommand&) {
  while (!r.Done())
    if (!IsFlag(r.NextUpper())) return false;
  return true;
}

struct VerbEntry {
  std::string_view word;
  MciVerb verb;
  bool (*parse)(Reader&, MciCommand&);
};

// Verb words are upper-case, matching the upper-cased first word.
constexpr VerbEntry kVerbs[] = {
    {"OPEN", MciVerb::Open, ParseOpen},         {"PLAY", MciVerb::Play, ParsePlay},
    {"PAUSE", MciVerb::Pause, OnlyFlags},       {"RESUME", MciVerb::Resume, OnlyFlags},
    {"STOP", MciVerb::Stop, OnlyFlags},         {"SEEK", MciVerb::Seek, ParseSeek},
    {"CLOSE", MciVerb::Close, OnlyFlags},       {"STATUS", MciVerb::Status, ParseStatus},
    {"SETAUDIO", MciVerb::SetAudio, ParseSetAudio}, {"WINDOW", MciVerb::Window, ParseWindow},
};

}  // namespace

std::optional<MciCommand> ParseMciCommand(std::string_view text) {
  // A NUL would end the file name early on its way to the system.
  if (text.size() > kMciCommandLimit || text.find('\0') != std::string_view::npos) return std::nullopt;
  auto words = Words(text);
  // At least a verb and a device are needed.
  if (!words || words->size() < 2) return std::nullopt;
  Reader r(std::move(*words));
  std::string verb = r.NextUpper();
  for (const auto& v : kVerbs) {
    if (verb != v.word) continue;
    MciCommand c;
    c.verb = v.verb;
    c.device = r.Next();
    // The device is empty when it was given as "", and such a command is refused.
    if (c.device.empty() || !v.parse(r, c)) return std::nullopt;
    return c;
  }
  return std::nullopt;
}

}  // namespace tirel::platform
