// Input: a mode byte, then bytes that are, by mode, a text and a phonetic string (0), a rule
// file (1), an exception file (2), a letter recording (3) or a unit index (4). The Tradutor runs
// on a small unit set in /tmp; every image it hands on must be a whole 8-bit WAV image of at
// most 64000 bytes, and every phonetic string it makes a run of groups.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "speech/tradutor/letter_to_sound.h"
#include "speech/tradutor/tradutor.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Temporary directory made once by Setup. The letter recordings, both unit sets and the fuzzed
// rule and exception files all live under it, and an atexit handler removes it when the process
// ends.
fs::path g_root;

// Appends the low `bytes` bytes of v, lowest byte first. For example, Put(b, 11025, 2) pushes 0x11
// and then 0x2B.
void Put(Bytes& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Reads a little-endian 32-bit value, the byte order in which the RIFF header fields are stored.
uint32_t Get32(const uint8_t* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Truncates the file before writing, so a short input never leaves behind the tail of a longer
// earlier one.
void WriteFile(const fs::path& path, const void* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}
void WriteFile(const fs::path& path, const std::string& text) { WriteFile(path, text.data(), text.size()); }

// Called by the Tradutor with each image it hands on. It checks the 44-byte header: the RIFF size
// is size - 8, the fmt chunk is 16 bytes, the rate is 11025, and the data chunk holds size - 44
// bytes. An image of exactly 44 bytes, with no samples, fails the first check.
void CheckImage(const uint8_t* image, size_t size) {
  FUZZ_CHECK(size > 44 && size <= 64000);
  FUZZ_CHECK(std::memcmp(image, "RIFF", 4) == 0 && std::memcmp(image + 8, "WAVEfmt ", 8) == 0);
  FUZZ_CHECK(Get32(image + 4) == size - 8 && Get32(image + 16) == 16);
  // Offset 20 holds two 16-bit fields, format tag and channel count, so requiring both to be 1
  // means the single 32-bit read must equal 0x00010001.
  FUZZ_CHECK(Get32(image + 20) == (1u | 1u << 16) && Get32(image + 24) == 11025);
  FUZZ_CHECK(std::memcmp(image + 36, "data", 4) == 0 && Get32(image + 40) == size - 44);
  // Reading the last byte lets a sanitizer report an image that is shorter than the size it
  // claims.
  volatile uint8_t sink = image[size - 1];  // the whole image must be readable
  (void)sink;
}
// Second member of kOutput; it does nothing here.
void Idle() {}
constexpr tirel::TradutorOutput kOutput{CheckImage, Idle};

// Builds a mono 8-bit PCM image at 11025 Hz whose samples all equal `value`. For 200 samples the
// image is 244 bytes and its RIFF size is 236, which matches what CheckImage requires.
Bytes Wav(size_t samples, uint8_t value) {
  Bytes w = {'R', 'I', 'F', 'F'};
  Put(w, static_cast<uint32_t>(36 + samples), 4);
  for (char c : std::string("WAVEfmt ")) w.push_back(static_cast<uint8_t>(c));
  Put(w, 16, 4);
  Put(w, 1, 2);
  Put(w, 1, 2);
  Put(w, 11025, 4);
  Put(w, 11025, 4);
  Put(w, 1, 2);
  Put(w, 8, 2);
  for (char c : std::string("data")) w.push_back(static_cast<uint8_t>(c));
  Put(w, static_cast<uint32_t>(samples), 4);
  w.insert(w.end(), samples, value);
  return w;
}

// Rule set written as regras.rgr into both unit directories. Mode 1 reloads it afterwards, so a
// fuzzed rule file never carries over to the next input.
const char* const kRules =
    "; every context symbol once\n"
    "(A~O)=a~w|\n(A)=a|\n"
    "%(B)=b|\n(B)=b|\n"
    "#(C)+=s|\n(C)=k|\n"
    "](G)=g|\n(G)=g|\n"
    "_(H)=|\n"
    "|(S)[=s|\n(S)\\=z|\n(S)=s|\n"
    "(R)&=rr|\n(R)%=r|\n(R)=r|\n"
    "(T)*=t|\n(T)#=t|\n(T)=t|\n"
    "(E)=e|\n(I)=i|\n(O)=o|\n(U)=u|\n(K)=k|\n(L)=l|\n(M)=m|\n(N)=n|\n"
    "(,)= /_,|\n(.)= /_.|\n";
const char* const kExceptions = "ola=o'la\ncasa=kaza\n";
// Each name is written into an 8-byte field padded with zeros, so no name here may be longer than
// 8 bytes.
const char* const kUnitNames[] = {"$A", "$ACIRC", "$AW", "$I", "$KA", "$L", "$NN", "$OTIL", "$RA", "$RR", "$S", "$T"};
// Spoken in mode 4 against the fuzzed index, so that lookups touch many of the units written by
// WriteUnits.
const char* const kPhonetic = "[ /_b][stra/kA/ma~w/o~/a^/i~/rr/as/kaw][ /_,][|][ /_x][l]";
// Fixed words spoken under a fuzzed rule or exception file, so those files are exercised on known
// words as well as on the input's own bytes.
const char* const kWords[] = {"casa", "A\xE7\xE3o", "ola", "olas", "rainha", "tv", "Wagner", "aqui", "enguia", "w"};

// Each index record is 15 bytes: a name-length byte, the name padded to 8, a 2-byte sample count
// and a 4-byte offset into the .DIF data. "$L" gets 40000 samples and every other unit 150. Each
// unit's samples are set to the index size so far, so the first unit's 150 samples are all 15.
void WriteUnits(const fs::path& dir, bool withIndex) {
  fs::create_directories(dir);
  Bytes data, index;
  for (const char* name : kUnitNames) {
    uint32_t length = std::strcmp(name, "$L") == 0 ? 40000 : 150;
    index.push_back(static_cast<uint8_t>(std::strlen(name)));
    std::string padded = std::string(name) + std::string(8 - std::strlen(name), '\0');
    index.insert(index.end(), padded.begin(), padded.end());
    Put(index, length, 2);
    Put(index, static_cast<uint32_t>(data.size()), 4);
    data.insert(data.end(), length, static_cast<uint8_t>(index.size()));
  }
  // The "fuzzed" set gets no index here, because mode 4 writes one from the input.
  if (withIndex) WriteFile(dir / "DIFONES2.IND", index.data(), index.size());
  WriteFile(dir / "DIFONES2.DIF", data.data(), data.size());
  WriteFile(dir / "regras.rgr", kRules);
  WriteFile(dir / "portug.exc", kExceptions);
}

// Starting must succeed on the given unit set. Mode 4 calls this twice, so the Tradutor returns to
// the intact "units" set after each input.
void Start(const fs::path& units) {
  FUZZ_CHECK(tirel::TradutorStart((g_root / "letters").string(), units.string(), kOutput) == 0);
  tirel::TradutorSetTiming(100, 20, 100);
}

// Runs once, from the static initialiser in LLVMFuzzerTestOneInput. The Tradutor is started only
// after both unit sets and the four letter recordings exist.
void Setup() {
  char tmpl[] = "/tmp/tradutor-fuzz-XXXXXX";
  FUZZ_CHECK(mkdtemp(tmpl));
  g_root = tmpl;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_root, ec);
  });
  fs::create_directories(g_root / "letters");
  for (const char* name : {"_98", "_44", "_46", "_TRACO"}) {
    Bytes w = Wav(200, 60);
    WriteFile(g_root / "letters" / (std::string(name) + ".wav"), w.data(), w.size());
  }
  WriteUnits(g_root / "units", true);
  WriteUnits(g_root / "fuzzed", false);
  Start(g_root / "units");
}

void CheckPhonetic(const std::string& phonetic) {
  FUZZ_CHECK(phonetic.empty() || (phonetic.front() == '[' && phonetic.back() == ']'));
}

// Speaks every fixed word and then the input text, checking each phonetic string before it is
// synthesised.
void SpeakSamples(const std::string& text) {
  for (const char* word : kWords) {
    std::string phonetic = tirel::WordToPhonetic(word);
    CheckPhonetic(phonetic);
    tirel::SynthesisePhonetic(phonetic, false);
  }
  std::string phonetic = tirel::WordToPhonetic(text);
  CheckPhonetic(phonetic);
  tirel::SynthesisePhonetic(phonetic, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The high bit sets noPauses but also shifts the mode; for example, 0x80 is 128, which gives
  // mode 3 with noPauses.
  static bool ready = (Setup(), true);
  (void)ready;
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool noPauses = data[0] & 0x80;
  switch (data[0] % 5) {
    case 0: {
      std::string phonetic = tirel::WordToPhonetic(rest);
      CheckPhonetic(phonetic);
      tirel::SynthesisePhonetic(phonetic, noPauses);
      // Also passes the raw input bytes as a phonetic string, not only what WordToPhonetic
      // produced from them.
      tirel::SynthesisePhonetic(rest, noPauses);
      break;
    }
    case 1:
      WriteFile(g_root / "fuzz.rgr", rest);
      FUZZ_CHECK(tirel::LoadRules((g_root / "fuzz.rgr").string()));
      SpeakSamples(rest);
      // Restores the standard rules and exceptions, so the next input starts from the same state.
      FUZZ_CHECK(tirel::LoadRules((g_root / "units" / "regras.rgr").string()));
      FUZZ_CHECK(tirel::LoadExceptions((g_root / "units" / "portug.exc").string()));
      break;
    case 2:
      WriteFile(g_root / "fuzz.exc", rest);
      FUZZ_CHECK(tirel::LoadExceptions((g_root / "fuzz.exc").string()));
      SpeakSamples(rest);
      FUZZ_CHECK(tirel::LoadExceptions((g_root / "units" / "portug.exc").string()));
      break;
    case 3:
      // Replaces the letter recording _120.wav with the input bytes. It is not restored, so the
      // file stays as written until the next mode-3 input.
      WriteFile(g_root / "letters" / "_120.wav", rest);
      tirel::SynthesisePhonetic("[ /_x][ka ka]", noPauses);
      break;
    case 4:
      WriteFile(g_root / "fuzzed" / "DIFONES2.IND", rest);
      // Restarts on the set whose index came from the input, speaks, and then restarts on the
      // intact set.
      Start(g_root / "fuzzed");
      tirel::SynthesisePhonetic(kPhonetic, noPauses);
      Start(g_root / "units");
      break;
  }
  // Called after every non-empty input, whatever its mode.
  tirel::TradutorTakeStats();
  return 0;
}
