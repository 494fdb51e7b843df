// make_diphones VOICE OUTPUT: the Belta engine's diphone inventory ("portug.dfn") of an MBROLA voice,
// one "A B" line per diphone the voice holds.
//
// The list is read from the voice's own database (after "MBROLA" and its version: the number of
// diphones, then the diphone table, each entry two zero-terminated phoneme names and four bytes),
// and then confirmed by mbrola itself: every ordered pair of the voice's phonemes is synthesised
// with -e, and the pairs mbrola reports unknown must be exactly the pairs the table lacks. A voice
// the reading does not fit, or an mbrola that disagrees, fails the build rather than give the
// engine an inventory that is not the voice's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Pair = std::pair<std::string, std::string>;

int Fail(const std::string& message) {
  std::fprintf(stderr, "make_diphones: %s\n", message.c_str());
  return 1;
}

// Names the inventory's reader takes: letters, "2", "@" and "_".
bool IsReadableName(const std::string& name) {
  if (name.empty() || name.size() > 8) return false;
  for (char c : name)
    if (!(c == '2' || c == '@' || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

std::optional<std::set<Pair>> ReadDatabase(const std::string& bytes, std::string& why) {
  const std::string magic = "MBROLA";
  // Magic, a five-character version ("2.069"), the diphone count, then fourteen bytes of sizes.
  constexpr size_t kCountAt = 11, kTableAt = 27;
  if (bytes.compare(0, magic.size(), magic) != 0 || bytes.size() < kTableAt) {
    why = "not an MBROLA database";
    return std::nullopt;
  }
  const auto count = static_cast<size_t>(static_cast<uint8_t>(bytes[kCountAt]) |
                                         static_cast<uint8_t>(bytes[kCountAt + 1]) << 8);
  std::set<Pair> pairs;
  size_t at = kTableAt;
  auto name = [&](std::string& out) {
    const size_t end = bytes.find('\0', at);
    if (end == std::string::npos) return false;
    out = bytes.substr(at, end - at);
    at = end + 1;
    return IsReadableName(out);
  };
  for (size_t i = 0; i < count; ++i) {
    Pair p;
    if (!name(p.first) || !name(p.second) || at + 4 > bytes.size()) {
      why = "diphone " + std::to_string(i + 1) + " of " + std::to_string(count) + " cannot be read";
      return std::nullopt;
    }
    at += 4;
    pairs.insert(p);
  }
  if (pairs.empty()) {
    why = "no diphones in the database";
    return std::nullopt;
  }
  return pairs;
}

// mbrola's messages for the pairs it lacks ("Warning: a-b unknown, replaced with _-_"), from
// synthesising pho with -e; nullopt when mbrola cannot be run or fails.
std::optional<std::set<Pair>> UnknownToMbrola(const std::string& voice, const fs::path& phoFile) {
  int err[2];
  if (pipe(err) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  posix_spawn_file_actions_addclose(&actions, err[1]);
  std::vector<std::string> argv = {"mbrola", "-e", voice, phoFile.string(), "-.raw"};
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "mbrola", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(err[1]);
  if (rc != 0) {
    close(err[0]);
    return std::nullopt;
  }
  std::string messages;
  char buffer[65536];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) messages.append(buffer, static_cast<size_t>(n));
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::set<Pair> unknown;
  // mbrola's lines "Warning: A-B unknown, replaced with …" name the pairs it lacks; phoneme names
  // hold no blank.
  std::istringstream lines(messages);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string warning, pair, word;
    if (!(words >> warning >> pair >> word) || warning != "Warning:" || !word.starts_with("unknown")) continue;
    const size_t dash = pair.find('-', 1);
    if (dash != std::string::npos && dash + 1 < pair.size()) unknown.insert({pair.substr(0, dash), pair.substr(dash + 1)});
  }
  return unknown;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: make_diphones VOICE OUTPUT");
  const std::string voice = argv[1];
  const fs::path output = argv[2];
  std::ifstream in(voice, std::ios::binary);
  if (!in)
    return Fail("the MBROLA voice " + voice +
                " is missing: the Belta engine's diphone inventory is made from it. Install the Debian "
                "packages mbrola and mbrola-br4 (contrib and non-free; scripts/setup installs them).");
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  const auto pairs = ReadDatabase(bytes, why);
  if (!pairs) return Fail(voice + ": " + why);

  std::set<std::string> phonemes;
  for (const Pair& p : *pairs) {
    phonemes.insert(p.first);
    phonemes.insert(p.second);
  }
  // Every ordered pair between silences, each flushed on its own: mbrola crashes on a long run of
  // phones without a pitch point.
  std::string pho;
  for (const std::string& a : phonemes)
    for (const std::string& b : phonemes)
      pho += "_ 10 50 200\n" + a + " 40 50 200\n" + b + " 40 50 200\n_ 10 50 200\n#\n";
  fs::create_directories(output.parent_path());
  const fs::path phoFile = output.string() + ".probe.pho";
  std::ofstream(phoFile) << pho;
  const auto unknown = UnknownToMbrola(voice, phoFile);
  std::error_code ec;
  fs::remove(phoFile, ec);
  if (!unknown)
    return Fail("mbrola could not be run on " + voice + ": install the Debian package mbrola (scripts/setup does).");
  for (const std::string& a : phonemes) {
    for (const std::string& b : phonemes) {
      const bool inTable = pairs->count({a, b}) != 0, toldUnknown = unknown->count({a, b}) != 0;
      if (inTable == toldUnknown)
        return Fail("the database of " + voice + " and mbrola disagree about " + a + "-" + b +
                    ": the inventory would not be the voice's");
    }
  }

  const fs::path partial = output.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::trunc);
    out << "; The diphones of the MBROLA voice " << fs::path(voice).filename().string()
        << ", made at build time by tools/make_diphones: " << pairs->size() << " pairs of " << phonemes.size()
        << " phonemes.\n";
    for (const Pair& p : *pairs) out << p.first << ' ' << p.second << '\n';
    if (!out.flush()) return Fail("cannot write " + partial.string());
  }
  fs::rename(partial, output, ec);
  if (ec) return Fail("cannot write " + output.string() + ": " + ec.message());
  std::printf("make_diphones: %zu diphones of %zu phonemes from %s, confirmed by mbrola\n", pairs->size(),
              phonemes.size(), voice.c_str());
  return 0;
}
