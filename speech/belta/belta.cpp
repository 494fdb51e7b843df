#include "speech/belta/belta.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/process.h"
#include "platform/text.h"
#include "speech/belta/pipeline.h"

namespace tirel::belta {
namespace {

constexpr int kRate = 16000;
constexpr size_t kHeaderSize = 44;
// A chunk goes to the player when the next block would bring it to this size.
constexpr size_t kChunkLimit = 64000;
// Pipe reads are cut into blocks this big, so a chunk stays under the limit.
constexpr size_t kBlock = 8192;
constexpr size_t kShortestChunk = 256;
constexpr size_t kReadSize = 65536;
// mbrola makes 30 s of audio in a few ms: a pipe this big lets it go on while we wait a turn.
constexpr int kOutputPipeBytes = 1 << 20;
// A child that neither takes input nor gives audio for this long is taken for dead.
constexpr auto kStalled = std::chrono::seconds(5);
// Where the kernel cannot say whether mbrola waits for input, this much quiet after the last
// byte ends an utterance.
constexpr auto kQuietWithoutProc = std::chrono::milliseconds(40);
constexpr int kWaitMs = 1;
// Past these mbrola gives up ("PANIC, check your pitch") and ends.
constexpr double kHighestPitch = 1000;
constexpr double kLongestPhoneme = 2000;

using Clock = std::chrono::steady_clock;

struct Engine {
  bool started = false;
  BeltaOutput out{};
  std::string outputFileName;  // system name; empty: playback
  int file = -1;
  std::string database;  // native path of the voice file
  std::string lastError;
  BeltaFiles files;
  double pitchFactor = 1.0, durationFactor = 1.0;
  platform::HelperChild child;

  // The utterance under way.
  bool speaking = false;
  bool probing = false;  // the start's question to mbrola: its answer is not audio to keep
  bool stopRequested = false;
  bool restarted = false;
  bool failed = false;
  std::string pending;  // input not yet taken by the pipe
  bool atLineStart = true;  // what the pipe took so far ends with a whole line
  std::array<uint8_t, kHeaderSize + 2 * kChunkLimit> chunk{};
  size_t chunkBytes = 0;
  bool oddByteHeld = false;
  uint8_t oddByte = 0;
  Clock::time_point lastProgress{};
};

Engine e;

bool FileMode() { return e.file >= 0; }

void PutLe(uint8_t* at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

void WriteHeader(uint8_t* h, uint32_t dataSize) {
  std::memcpy(h, "RIFF", 4);
  PutLe(h + 4, dataSize + 36, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe(h + 16, 16, 4);
  PutLe(h + 20, 1, 2);
  PutLe(h + 22, 1, 2);
  PutLe(h + 24, kRate, 4);
  PutLe(h + 28, kRate * 2, 4);
  PutLe(h + 32, 2, 2);
  PutLe(h + 34, 16, 2);
  std::memcpy(h + 36, "data", 4);
  PutLe(h + 40, dataSize, 4);
}

bool WriteAll(int fd, const uint8_t* data, size_t size, off_t at = -1) {
  while (size > 0) {
    ssize_t n = at < 0 ? write(fd, data, size) : pwrite(fd, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    if (at >= 0) at += n;
  }
  return true;
}

bool StartChild() {
  std::optional<platform::HelperChild> c =
      platform::StartHelper({"mbrola", "-e", e.database, "-", "-.raw"}, kOutputPipeBytes);
  if (!c) return false;
  e.child = *c;
  return true;
}

void EndChild() {
  if (e.child.pid > 0 || e.child.input >= 0) platform::EndHelper(e.child);
}

// The player's chunk: header and audio handed on; a short last one padded with silence.
void HandChunk() {
  if (e.chunkBytes == 0) return;
  if (e.chunkBytes < kShortestChunk) {
    std::fill(e.chunk.begin() + static_cast<long>(kHeaderSize + e.chunkBytes),
              e.chunk.begin() + static_cast<long>(kHeaderSize + kShortestChunk), 0);
    e.chunkBytes = kShortestChunk;
  }
  WriteHeader(e.chunk.data(), static_cast<uint32_t>(e.chunkBytes));
  const size_t size = kHeaderSize + e.chunkBytes;
  e.chunkBytes = 0;
  e.out.playImage(e.chunk.data(), size);
  // A stop asked for while the player took the chunk: what it queued after the stop goes too.
  if (e.stopRequested) e.out.stopPlayer();
}

void DeliverBlock(const uint8_t* data, size_t n) {
  if (FileMode()) {
    if (!WriteAll(e.file, data, n)) e.failed = true;
    return;
  }
  if (e.chunkBytes + n >= kChunkLimit) HandChunk();
  if (e.stopRequested) return;
  std::memcpy(e.chunk.data() + kHeaderSize + e.chunkBytes, data, n);
  e.chunkBytes += n;
}

// Audio as it comes from the pipe, in whole 16-bit samples (a read may end inside one).
void Deliver(const uint8_t* data, size_t n) {
  if (e.stopRequested || e.probing || n == 0) return;
  std::array<uint8_t, kBlock> block;
  size_t have = 0;
  if (e.oddByteHeld) {
    block[have++] = e.oddByte;
    e.oddByteHeld = false;
  }
  while (n > 0 && !e.stopRequested) {
    const size_t take = std::min(n, kBlock - have);
    std::memcpy(block.data() + have, data, take);
    have += take;
    data += take;
    n -= take;
    if (n == 0 && have % 2 == 1) {
      e.oddByte = block[--have];
      e.oddByteHeld = true;
    }
    DeliverBlock(block.data(), have);
    have = 0;
  }
}

// The child is gone in the middle of an utterance: reaped, and started again once per
// utterance; the lines it had not yet been given go to the new one, from a line's start.
void ChildGone() {
  EndChild();
  e.failed = true;
  e.oddByteHeld = false;
  if (e.restarted || e.stopRequested || !StartChild()) {
    e.pending.clear();
    return;
  }
  e.restarted = true;
  if (!e.atLineStart) e.pending.erase(0, std::min(e.pending.size(), e.pending.find('\n') + 1));
  e.atLineStart = true;
  e.lastProgress = Clock::now();
}

// mbrola has taken all it was given and waits for more: everything it made is in the pipe.
bool ChildIdle() {
  if (!e.pending.empty() || platform::PipeBytesQueued(e.child.input) > 0) return false;
  switch (platform::HelperWaitsForInput(e.child)) {
    case platform::Waiting::Yes:
      return true;
    case platform::Waiting::No:
      return false;
    case platform::Waiting::Unknown:
      break;
  }
  return Clock::now() - e.lastProgress >= kQuietWithoutProc;
}

// Writes what the pipe takes and reads what has come; true when anything moved.
bool Step(bool& childGone) {
  bool moved = false;
  if (!e.pending.empty()) {
    long n = platform::WriteSomeToPipe(e.child.input, e.pending.data(), e.pending.size());
    if (n < 0) {
      childGone = true;
      return false;
    }
    if (n > 0) {
      e.atLineStart = e.pending[static_cast<size_t>(n) - 1] == '\n';
      e.pending.erase(0, static_cast<size_t>(n));
      moved = true;
    }
  }
  static std::array<char, kReadSize> buffer;
  for (;;) {
    long n = platform::ReadSomeFromPipe(e.child.output, buffer.data(), buffer.size());
    if (n == 0) {
      childGone = true;
      return moved;
    }
    if (n < 0) break;
    moved = true;
    Deliver(reinterpret_cast<const uint8_t*>(buffer.data()), static_cast<size_t>(n));
  }
  return moved;
}

// Feeds e.pending to mbrola and takes its audio until it waits for input again; every wait is
// the caller's.
void RunUtterance() {
  e.lastProgress = Clock::now();
  bool stopSent = false;
  while (e.child.pid > 0) {
    if (e.stopRequested && !stopSent) {
      // mbrola drops its input up to the next flush: this one, so the next utterance is heard.
      e.pending = e.atLineStart ? "#\n" : "\n#\n";
      kill(e.child.pid, SIGUSR1);
      stopSent = true;
    }
    bool gone = false;
    const bool moved = Step(gone);
    if (gone) {
      ChildGone();
      continue;
    }
    if (moved) {
      e.lastProgress = Clock::now();
      continue;
    }
    if (ChildIdle()) {
      bool ignored = false;
      Step(ignored);  // what it wrote before it began to wait
      break;
    }
    if (platform::HelperEnded(e.child) || Clock::now() - e.lastProgress > kStalled) {
      ChildGone();
      continue;
    }
    e.out.wait(kWaitMs);
  }
  e.oddByteHeld = false;
  if (e.stopRequested) e.chunkBytes = 0;
  else if (!FileMode()) HandChunk();
}

bool IsNumber(std::string_view t) {
  return !t.empty() && t.find_first_not_of("0123456789.") == std::string_view::npos && t != "." &&
         t.find('.') == t.rfind('.');
}

double Number(std::string_view t) { return std::strtod(std::string(t).c_str(), nullptr); }

std::string Integer(double v) { return std::to_string(static_cast<long>(v)); }

// Only phoneme lines reach mbrola: "name duration [position pitch]...". It ends on a line it
// cannot read, a comment may hold commands that would change every later utterance, and a
// line end or a "#" inside a line would be read as more lines or a flush. Others are dropped.
// It also ends when a phoneme holds too many pitch periods: pitch is kept to 1000 Hz, a phoneme
// to 2000 ms, and a longer silence is cut into silences of 2000 ms.
void AppendPhoneme(const std::string& line, std::string& input) {
  std::vector<std::string_view> fields;
  std::string_view rest = line;
  for (;;) {
    const size_t a = rest.find_first_not_of(" \t");
    if (a == std::string_view::npos) break;
    rest.remove_prefix(a);
    const size_t b = std::min(rest.find_first_of(" \t"), rest.size());
    fields.push_back(rest.substr(0, b));
    rest.remove_prefix(b);
  }
  if (fields.size() < 2 || fields.size() % 2 != 0) return;
  for (unsigned char c : fields[0])
    if (c < 32 || c == ';' || c == '#') return;
  for (size_t i = 1; i < fields.size(); ++i)
    if (!IsNumber(fields[i])) return;
  const std::string name(fields[0]);
  std::string pitch;
  for (size_t i = 2; i < fields.size(); i += 2) {
    const bool high = Number(fields[i + 1]) > kHighestPitch;
    pitch += " " + std::string(fields[i]) + " " + (high ? Integer(kHighestPitch) : std::string(fields[i + 1]));
  }
  double ms = Number(fields[1]);
  if (ms <= kLongestPhoneme) {
    input += name + " " + std::string(fields[1]) + pitch + "\n";
    return;
  }
  if (name == "_")
    for (; ms > kLongestPhoneme; ms -= kLongestPhoneme) input += "_ " + Integer(kLongestPhoneme) + "\n";
  input += name + " " + Integer(std::min(ms, kLongestPhoneme)) + pitch + "\n";
}

bool Speak(const std::vector<std::string>& lines) {
  if (!e.started || e.speaking) return false;
  e.speaking = true;
  e.stopRequested = false;
  e.restarted = false;
  e.failed = false;
  e.chunkBytes = 0;
  const SpeedOptions saved = e.out.saveSpeedOptions();
  e.pending.clear();
  for (const std::string& line : lines) AppendPhoneme(line, e.pending);
  e.pending += "#\n";
  e.atLineStart = true;
  if (e.child.pid <= 0) {
    // Gone after an earlier utterance: this one's restart.
    e.restarted = true;
    e.failed = !StartChild();
  }
  RunUtterance();
  e.pending.clear();
  e.out.restoreSpeedOptions(saved);
  e.speaking = false;
  return !e.failed;
}

// A line of silence through the new child: it has loaded its voice and answers.
bool ChildAnswers() {
  e.speaking = e.probing = true;
  e.stopRequested = e.failed = false;
  e.restarted = true;  // a child that cannot answer is not started again here
  e.pending = "_ 10\n#\n";
  e.atLineStart = true;
  RunUtterance();
  e.speaking = e.probing = false;
  return !e.failed && e.child.pid > 0;
}

std::string WithDefault(const std::string& path, const char* name) { return path.empty() ? name : path; }

}  // namespace

BeltaFiles BeltaDataFiles(const BeltaConfiguration& configuration, const std::string& installedDirectory) {
  std::string dir = configuration.directory.empty() ? installedDirectory : configuration.directory;
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  const std::string stem = dir + (configuration.base.empty() ? "portug" : configuration.base);
  return {stem + ".nrl", stem + ".exc", stem + ".dfn", stem + ".pro", stem + ".abr"};
}

std::string BeltaDatabasePath(const std::string& database, const std::string& configuredPath) {
  if (!configuredPath.empty()) return configuredPath;
  const std::string name = database.empty() ? "br4" : database;
  return "/usr/share/mbrola/" + name + "/" + name;
}

void BeltaSetOutputFile(const std::string& fileName) { e.outputFileName = fileName; }

bool BeltaStart(const std::string& database, const std::string& rules, const std::string& exceptions,
                const std::string& diphones, const std::string& prosody, const std::string& abbreviations,
                const BeltaOutput& output) {
  if (e.started) BeltaClose();
  e.lastError.clear();
  e.out = output;
  e.files = {WithDefault(rules, "portug.nrl"), WithDefault(exceptions, "portug.exc"),
             WithDefault(diphones, "portug.dfn"), WithDefault(prosody, "portug.pro"),
             WithDefault(abbreviations, "portug.abr")};
  e.database = NativePath(database);
  if (platform::FindInPath("mbrola").empty()) {
    e.lastError = "Programa mbrola n\xE3o encontrado";
    return false;
  }
  struct stat st {};
  if (stat(e.database.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(e.database.c_str(), R_OK) != 0) {
    e.lastError = "Voz do MBROLA n\xE3o encontrada: " + database;
    return false;
  }
  if (!StartChild()) {
    e.lastError = "Programa mbrola n\xE3o encontrado";
    return false;
  }
  if (!ChildAnswers()) {
    EndChild();
    e.lastError = "O mbrola n\xE3o respondeu com a voz " + database;
    return false;
  }
  // On success the text may still hold a warning of the prosody file's.
  if (!PipelineLoad({e.files.rules, e.files.exceptions, e.files.diphones, e.files.prosody, e.files.abbreviations},
                    e.lastError)) {
    EndChild();
    return false;
  }
  e.started = true;
  if (!e.outputFileName.empty()) {
    e.file = open(NativePath(e.outputFileName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    std::array<uint8_t, kHeaderSize> header{};
    WriteHeader(header.data(), 0);
    if (e.file < 0 || !WriteAll(e.file, header.data(), header.size())) {
      if (e.file >= 0) close(e.file);
      e.file = -1;
      EndChild();
      e.started = false;
      e.lastError = "Arquivo de sa\xED" "da n\xE3o pode ser criado";
      return false;
    }
  }
  return true;
}

void BeltaSetFactors(double pitchFactor, double durationFactor) {
  e.pitchFactor = pitchFactor;
  e.durationFactor = durationFactor;
}

bool BeltaSpeak(const std::string& text) {
  if (TrimView(text).empty()) return true;
  if (!e.started || e.speaking) return false;
  return Speak(PipelineTextToPho(text, e.pitchFactor, e.durationFactor));
}

bool BeltaSpeakPho(const std::vector<std::string>& lines) { return Speak(lines); }

bool BeltaIsSpeaking() {
  if (!e.started || FileMode()) return false;
  return (e.speaking && !e.stopRequested) || e.out.playerBusy();
}

void BeltaStop() {
  if (!e.started || FileMode()) return;
  if (e.speaking) {
    e.stopRequested = true;
    e.chunkBytes = 0;
  }
  e.out.stopPlayer();
}

void BeltaClose() {
  if (!e.started) return;
  // From inside a callback of the utterance under way (the program ending in a wait): the
  // utterance stops where it is, and the file is completed now.
  if (e.speaking) {
    e.stopRequested = true;
    e.pending.clear();
  }
  EndChild();
  if (FileMode()) {
    struct stat st {};
    if (fstat(e.file, &st) == 0 && st.st_size >= static_cast<off_t>(kHeaderSize)) {
      std::array<uint8_t, kHeaderSize> header{};
      const auto data = static_cast<uint64_t>(st.st_size) - kHeaderSize;
      WriteHeader(header.data(), static_cast<uint32_t>(std::min<uint64_t>(data, UINT32_MAX - 36)));
      WriteAll(e.file, header.data(), header.size(), 0);
    }
    close(e.file);
    e.file = -1;
  }
  e.started = false;
}

const std::string& BeltaLastError() { return e.lastError; }

int BeltaChildProcess() { return e.child.pid; }

}  // namespace tirel::belta
