/*
 * Plays a phonetic string as 8-bit audio. SynthesisePhonetic reads it segment by segment with
 * ReadSegment, PlaySegment splits each segment into chunks, and PlayChunk turns a chunk into unit
 * names. PlayUnit finds each unit by binary search in the index and reads its samples from the
 * data file; when a unit is missing it builds it from smaller units or plays noise. Every sound
 * goes through Append into one shared buffer, which Flush turns into a WAV image for the output
 * callbacks. All of this works on the single State s, which TradutorStart must fill before
 * SynthesisePhonetic does anything; stress carries across the chunks of one word and is reset at
 * each "[".
 */
#include "speech/tradutor/tradutor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "speech/tradutor/letter_to_sound.h"

namespace tirel {
namespace {

constexpr size_t kBufferSize = 64000;
constexpr size_t kHeaderSize = 44;
constexpr int kSampleRate = 11025;
constexpr size_t kSegmentMax = 40;
constexpr size_t kChunkMax = 12;
constexpr size_t kUnitMax = 12;
// Each index entry is a name-length byte, eight name bytes, a 16-bit little-endian length and a
// 32-bit offset into the data file.
constexpr size_t kEntrySize = 15;
constexpr size_t kEntryNameMax = 8;
constexpr size_t kSilenceBlock = 100;
constexpr uint8_t kSilenceValue = 128;
constexpr size_t kCutFade = 55;  // 5 ms at 11025 Hz
constexpr size_t kNoiseBytes = 300;
constexpr unsigned kNoiseLow = 88, kNoiseValues = 80;  // 88..167
constexpr size_t kRecordingMax = 64000;
constexpr const char* kUnitSet = "DIFONES2";
constexpr std::string_view kConsonants = "bcdfgjklmnpqrstvxz";
// Characters that end a unit on a vowel sound, glides included; a missing unit ending in one of
// them is split before its last character.
constexpr std::string_view kUnitVowels = "AEIOUaeiouwy";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// name views the index bytes, so it is valid only while s.index is unchanged.
struct Entry {
  std::string_view name;
  uint32_t length;
  int64_t offset;
};

struct State {
  bool ready = false;
  std::string unitSetName = kUnitSet;
  std::string lettersDirectory, unitDirectory;
  TradutorOutput output{};
  std::vector<uint8_t> index;
  File data;
  int64_t dataSize = 0;
  std::vector<uint8_t> buffer;
  // Write offset into buffer; it starts past the header that Flush fills in.
  size_t position = kHeaderSize;
  int stress = 1;  // 1 at the start of a word, 2 inside the chunk of the stressed vowel, 0 after it
  bool noPauses = false;
  int unitCut = 400, unitMinimum = 0, segmentPause = 100;
  TradutorStats stats{};
  // Default-seeded, so the bursts follow the same sequence in each run.
  std::minstd_rand noise;
};

State s;

bool Has(std::string_view set, char c) { return c != '\0' && set.find(c) != std::string_view::npos; }
bool IsUpperVowel(char c) { return Has("AEIOU", c); }
bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool IsDirectory(const std::string& name) {
  std::error_code ec;
  return !name.empty() && std::filesystem::is_directory(NativePath(name), ec);
}

// Needs a non-empty name; TradutorStart calls it only after IsDirectory has rejected empty ones.
std::string WithSeparator(std::string name) {
  if (name.back() != '\\' && name.back() != '/') name += '\\';
  return name;
}

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}
uint32_t Get32(const uint8_t* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// Compares a four-byte chunk id without regard to case, so "data" also matches "DATA".
bool IdIs(const uint8_t* p, const char* id) {
  for (int i = 0; i < 4; ++i)
    if (Latin1UpperChar(static_cast<char>(p[i])) != Latin1UpperChar(id[i])) return false;
  return true;
}

// ---- the output buffer ----------------------------------------------------------------------

void Flush() {
  if (s.position <= kHeaderSize) return;
  uint8_t* h = s.buffer.data();
  uint32_t dataSize = static_cast<uint32_t>(s.position - kHeaderSize);
  std::memcpy(h, "RIFF", 4);
  // The RIFF size counts the 36 header bytes after it plus the data: position 1044 gives 1000 data
  // bytes and a RIFF size of 1036.
  Put32(h + 4, dataSize + 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, 1);  // mono
  Put32(h + 24, kSampleRate);
  Put32(h + 28, kSampleRate);  // bytes per second
  Put16(h + 32, 1);            // block align
  Put16(h + 34, 8);            // bits
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataSize);
  size_t size = s.position;
  // The position is reset before the callback, and playImage receives a pointer into the buffer
  // itself.
  s.position = kHeaderSize;
  if (s.output.playImage) s.output.playImage(h, size);
}

void Append(const uint8_t* bytes, size_t n) {
  while (n > 0) {
    // A piece that would reach the end flushes first and waits for the player to go idle before
    // the buffer is written again.
    if (s.position + n >= kBufferSize) {
      Flush();
      if (s.output.waitIdle) s.output.waitIdle();
    }
    // Only a piece longer than the whole buffer needs more than one round.
    size_t take = std::min(n, kBufferSize - s.position);
    std::memcpy(s.buffer.data() + s.position, bytes, take);
    s.position += take;
    bytes += take;
    n -= take;
  }
}

void Silence(int bytes) {
  static const std::array<uint8_t, kSilenceBlock> block = [] {
    std::array<uint8_t, kSilenceBlock> b;
    b.fill(kSilenceValue);
    return b;
  }();
  // Only whole 100-byte blocks are played: 250 bytes give 200.
  for (int i = 0; i < bytes / static_cast<int>(kSilenceBlock); ++i) Append(block.data(), block.size());
}

void Noise() {
  std::array<uint8_t, kNoiseBytes> burst;
  // Samples 88..167 stay within about 40 of the 128 midpoint.
  for (uint8_t& b : burst) b = static_cast<uint8_t>(kNoiseLow + s.noise() % kNoiseValues);
  Append(burst.data(), burst.size());
  ++s.stats.noiseBursts;
}

// ---- units and recordings -------------------------------------------------------------------

size_t EntryCount() { return s.index.size() / kEntrySize; }

Entry EntryAt(size_t k) {
  const uint8_t* e = s.index.data() + k * kEntrySize;
  // The length byte is capped at the eight name bytes.
  size_t nameLength = std::min<size_t>(e[0], kEntryNameMax);
  return {std::string_view(reinterpret_cast<const char*>(e + 1), nameLength),
          static_cast<uint32_t>(e[9] | e[10] << 8), static_cast<int32_t>(Get32(e + 11))};
}

// A unit cut short ends inside its vowel: without a fade the next unit starts from wherever the
// wave stood, and the step is heard as a click.
void FadeOut(uint8_t* samples, size_t n) {
  // For n = 100 the last 25 samples are scaled from 25/26 down to 1/26 toward 128; from n = 220
  // on, the fade is 55 samples.
  const size_t fade = std::min(n / 4, kCutFade);  // a short piece keeps most of its sound
  for (size_t k = 0; k < fade; ++k) {
    const double gain = static_cast<double>(fade - k) / static_cast<double>(fade + 1);
    uint8_t& b = samples[n - fade + k];
    b = static_cast<uint8_t>(std::lround(kSilenceValue + (b - kSilenceValue) * gain));
  }
}

// The binary search needs the index sorted by name in byte order; names are looked up upper-cased.
bool FindUnit(const std::string& u, int stress, double f) {
  const std::string name = AsciiUpper(u);
  size_t low = 0, high = EntryCount();
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    Entry e = EntryAt(mid);
    int order = e.name.compare(name);
    if (order == 0) {
      // An entry reaching beyond the data file is as good as missing.
      if (e.offset < 0 || e.offset + e.length > s.dataSize) return false;
      int64_t length = e.length;
      // Only units outside the stressed chunk and longer than two characters ("$ka", not "$k") are
      // shortened. With unitCut 400 a 2000-byte entry keeps 1600 bytes, and f = 0.9 then plays
      // 1440.
      if (stress < 2 && u.size() > 2) {
        length -= s.unitCut;
        // A unit cut below the minimum keeps unitMinimum bytes, or the whole entry if that is
        // shorter.
        if (length < s.unitMinimum) length = std::min<int64_t>(e.length, s.unitMinimum);
      }
      length = std::clamp<int64_t>(length, 0, e.length);
      size_t wanted = static_cast<size_t>(f * static_cast<double>(length));
      std::vector<uint8_t> samples(std::min<size_t>(wanted, e.length));
      size_t got = 0;
      if (!samples.empty() && std::fseek(s.data.get(), static_cast<long>(e.offset), SEEK_SET) == 0)
        got = std::fread(samples.data(), 1, samples.size(), s.data.get());
      // A piece that ends before its entry does, whether by the cut, by f or by a short read, is
      // faded.
      if (got < e.length) FadeOut(samples.data(), got);
      Append(samples.data(), got);
      ++s.stats.unitsPlayed;
      return true;
    }
    if (order < 0) low = mid + 1;
    else high = mid;
  }
  return false;
}

bool PlayLetterRecording(const std::string& u) {
  File f(std::fopen(NativePath(s.lettersDirectory + u + ".wav").c_str(), "rb"));
  if (!f) return false;
  uint8_t riff[12];
  if (std::fread(riff, 1, sizeof riff, f.get()) != sizeof riff || !IdIs(riff, "RIFF")) return false;
  // Chunks are walked from the first ("fmt ", skipped like any other) until "data".
  int64_t at = sizeof riff;
  for (;;) {
    uint8_t chunk[8];
    if (std::fseek(f.get(), static_cast<long>(at), SEEK_SET) != 0 ||
        std::fread(chunk, 1, sizeof chunk, f.get()) != sizeof chunk)
      return false;
    uint32_t size = Get32(chunk + 4);
    if (IdIs(chunk, "data")) {
      std::vector<uint8_t> samples(std::min<size_t>(size, kRecordingMax));
      size_t got = std::fread(samples.data(), 1, samples.size(), f.get());
      Append(samples.data(), got);
      ++s.stats.letterRecordings;
      return true;
    }
    at += static_cast<int64_t>(sizeof chunk) + size;
  }
}

void PlayUnit(std::string u, int stress, double f) {
  if (u.size() > kUnitMax) u.resize(kUnitMax);
  // Names starting with "_" are letter recordings on disk; all others are looked up in the index.
  bool found = !u.empty() && u[0] == '_' ? PlayLetterRecording(u) : FindUnit(u, stress, f);
  if (found) return;
  // A one- or two-character name such as "$k" cannot be split further, so noise stands in for it.
  if (u.size() <= 2) return Noise();
  ++s.stats.unitsComposed;
  const char k = u.back();
  // A unit ending in a vowel splits off that vowel: "$kA" plays "$k" at 0.9 f and then "$A".
  if (Has(kUnitVowels, k)) {
    PlayUnit(u.substr(0, u.size() - 1), stress, 0.9 * f);
    PlayUnit(std::string("$") + k, stress, f);
  } else if (EndsWith(u, "CIRC") && u.size() > 6) {
    PlayUnit(u.substr(0, u.size() - 5), stress, 0.9 * f);
    PlayUnit("$" + u.substr(u.size() - 5), stress, f);
  } else if (EndsWith(u, "TIL")) {
    std::string v = u.substr(0, u.size() - 3);
    const char last = v.empty() ? '\0' : v.back();
    if (Has("IUiu", last)) PlayUnit(v, stress, 0.9 * f);
    else PlayUnit(v + "CIRC", 2, 0.9 * f);
    PlayUnit("$nn", 1, 0.9);
  } else {
    ++s.stats.unitsDropped;
  }
}

void PlayChunk(std::string c, double f) {
  if (c.size() > kChunkMax) c.resize(kChunkMax);
  std::string u = "$";
  bool stressed = false;
  // A spelled character becomes "_" plus its byte value in decimal: "_B" names the recording
  // "_66.wav".
  if (!c.empty() && c[0] == '_') {
    // The hyphen's word has a recording of its own name; every other "_x" names a character.
    if (c == "_TRACO") u = c;
    else u = c.size() > 1 ? "_" + std::to_string(static_cast<unsigned char>(c[1])) : "_";
  } else {
    for (char ch : c) {
      // A mark closes the unit built so far: "ka^" plays "$kaCIRC", and the letters after it start
      // a new "$" unit.
      if (ch == '^' || ch == '~') {
        PlayUnit(u + (ch == '^' ? "CIRC" : "TIL"), s.stress, f);
        u = "$";
        continue;
      }
      // The stress is raised before the unit holding the upper-case vowel is played, so that unit
      // is not cut; it drops to 0 once the chunk ends.
      if (IsUpperVowel(ch)) {
        s.stress = 2;
        stressed = true;
      }
      u += ch;
    }
  }
  if (u != "$") PlayUnit(u, s.stress, f);
  if (stressed) s.stress = 0;
}

// f scales how much of each unit is played; pieces split off before the last one get a smaller
// factor.
void PlaySegment(const std::string& seg, double f) {
  const size_t n = seg.size();
  if (n == 0) return;
  if (n == 1) return PlayChunk(seg, f);
  const char last = seg[n - 1];
  // Two leading consonants, other than dj, nh, rr, ks and tch, split off the first one at full
  // length: "pra" plays "p", then "ra".
  if (n > 2) {
    std::string_view two = std::string_view(seg).substr(0, 2);
    if (Has(kConsonants, seg[0]) && Has(kConsonants, seg[1]) && two != "dj" && two != "nh" &&
        two != "rr" && two != "ks" && seg.compare(0, 3, "tch") != 0) {
      PlayChunk(seg.substr(0, 1), 1.0);
      return PlaySegment(seg.substr(1), f);
    }
    if (EndsWith(seg, "rr")) {
      PlaySegment(seg.substr(0, n - 2), f);
      return PlayChunk("rr", f);
    }
    // Any other final consonant is played alone after the rest: "kaz" gives "ka", then "z".
    if (Has(kConsonants, last)) {
      PlaySegment(seg.substr(0, n - 1), f);
      return PlaySegment(seg.substr(n - 1), f);
    }
  }
  // w and y are not in kConsonants, so glides reach this branch: "kaw" plays "ka" at 0.6, then
  // "aw".
  if (last == 'w' || last == 'y') {
    const char before = seg[n - 2];
    if (Has(kUnitVowels, before) && n > 2) {
      PlaySegment(seg.substr(0, n - 1), 0.6);
      return PlayChunk(seg.substr(n - 2), f);
    }
    // A nasal or closed diphthong: the vowel with its mark, then vowel + glide + mark.
    if (before == '^' || before == '~') {
      if (n > 3) {
        // "ka~w" plays "ka^" at 0.6 and then the chunk "aw~"; with three characters, "a~w" becomes
        // the single chunk "aw~".
        PlaySegment(before == '~' ? seg.substr(0, n - 2) + "^" : seg.substr(0, n - 1), 0.6);
        return PlayChunk(std::string{seg[n - 3], seg[n - 1], seg[n - 2]}, f);
      }
      return PlayChunk(n == 3 ? std::string{seg[0], seg[2], seg[1]} : seg, f);
    }
  }
  // This branch is reached only with two characters, since a longer segment ending in s was split
  // above: "as" plays "a" at 0.7, then "s".
  if (seg != "_s" && last == 's') {
    PlaySegment(seg.substr(0, n - 1), 0.7);
    return PlayChunk("s", f);
  }
  PlayChunk(seg, f);
}

// Bytes of silence per mark; at one byte per sample, 8000 is about 0.73 s.
int PauseBytes(char mark) {
  switch (mark) {
    case '.': return 8000;
    case ',': return 4000;
    case ';': return 6000;
    case ':': return 8000;
    default: return 0;
  }
}

// Reads one segment starting at p and leaves p just after the blank, "]" or "/" that ended it.
std::string ReadSegment(const std::string& text, size_t& p) {
  std::string seg;
  auto add = [&seg](char c) {
    if (seg.size() < kSegmentMax) seg += c;
  };
  // A "[" opens a word, so stress starts again from 1.
  if (p < text.size() && text[p] == '[') {
    s.stress = 1;
    ++p;
  }
  while (p < text.size()) {
    const char c = text[p++];
    if (c == ' ' || c == ']') break;
    if (c == '/') {
      // A "/" joins pieces while the segment has at most 8 characters; past that it ends the
      // segment, and the next call reads on from there.
      if (seg.size() <= 8) continue;
      break;
    }
    // The character after "_" is taken as it is, even a blank, "]" or "/".
    if (c == '_') {
      add('_');
      if (p < text.size()) add(text[p++]);
    } else if (c == '|') {
      // A "|" replaces anything read so far with the hyphen's recording.
      seg = "_TRACO";
    } else {
      add(c);
    }
  }
  // A pause mark such as "_," becomes 4000 bytes of silence and an empty segment, unless noPauses
  // keeps it as a spelled character.
  if (!s.noPauses && seg.size() == 2 && seg[0] == '_' && PauseBytes(seg[1]) > 0) {
    Silence(PauseBytes(seg[1]));
    seg.clear();
  }
  return seg;
}

// TradutorStart also calls this to undo a partial start; the buffer and index memory are given
// back.
void Release() {
  s.ready = false;
  s.buffer.clear();
  s.buffer.shrink_to_fit();
  s.position = kHeaderSize;
  ReleaseRules();
  s.data.reset();
  s.dataSize = 0;
  s.index.clear();
  s.index.shrink_to_fit();
}

}  // namespace

int TradutorStart(const std::string& lettersDirectory, const std::string& unitDirectory,
                  const TradutorOutput& output) {
  Release();
  s.unitSetName = kUnitSet;
  if (!IsDirectory(lettersDirectory) || !IsDirectory(unitDirectory)) return 1;
  s.lettersDirectory = WithSeparator(lettersDirectory);
  s.unitDirectory = WithSeparator(unitDirectory);
  const std::string base = s.unitDirectory + s.unitSetName;
  // A directory under either unit file name makes the set unusable.
  if (IsDirectory(base + ".IND") || IsDirectory(base + ".DIF")) return 1;
  std::ifstream index(NativePath(base + ".IND"), std::ios::binary);
  if (!index) return 1;
  s.index.assign(std::istreambuf_iterator<char>(index), std::istreambuf_iterator<char>());
  s.data.reset(std::fopen(NativePath(base + ".DIF").c_str(), "rb"));
  long size = -1;
  // The data file size bounds every entry that FindUnit reads.
  if (s.data && std::fseek(s.data.get(), 0, SEEK_END) == 0) size = std::ftell(s.data.get());
  if (size < 0) {
    Release();
    return 1;
  }
  s.dataSize = size;
  // A failure here undoes the loaded index and data file and reports 2.
  if (!LoadRules(s.unitDirectory + "regras.rgr") || !LoadExceptions(s.unitDirectory + "portug.exc")) {
    Release();
    return 2;
  }
  // Output and buffer are set only once everything has loaded, and ready is set last.
  s.output = output;
  s.buffer.assign(kBufferSize, 0);
  s.position = kHeaderSize;
  s.ready = true;
  return 0;
}

void TradutorClose() { Release(); }

void TradutorSetTiming(int unitCut, int unitMinimum, int segmentPause) {
  s.unitCut = unitCut;
  s.unitMinimum = unitMinimum;
  s.segmentPause = segmentPause;
}

std::string& TradutorUnitSetName() { return s.unitSetName; }

void SynthesisePhonetic(const std::string& phonetic, bool noPauses) {
  if (!s.ready) return;
  // Each call starts with an empty buffer; the previous call has already flushed its audio.
  s.position = kHeaderSize;
  s.stress = 1;
  s.noPauses = noPauses;
  size_t p = 0;
  while (p < phonetic.size()) {
    PlaySegment(ReadSegment(phonetic, p), 1.0);
    // A segment ended by "]" or "/" is followed by the segment pause, but one ended by a blank is
    // not, and neither is the last: in "[ k/A/ z/a] [ /_B]" the pause falls only after "za".
    if (p < phonetic.size() && p > 0 && phonetic[p - 1] != ' ') Silence(s.segmentPause);
  }
  Flush();
}

// Returns the counts and sets them back to zero.
TradutorStats TradutorTakeStats() {
  TradutorStats taken = s.stats;
  s.stats = {};
  return taken;
}

}  // namespace tirel
