#include "speech/tradutor/tradutor.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "speech/tradutor/letter_to_sound.h"

namespace tirel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
// (sample value, how many in a row): every unit of the fixture has a value of its own.
using Runs = std::vector<std::pair<int, size_t>>;

std::vector<Bytes> g_images;
int g_waits = 0;

void CollectImage(const uint8_t* image, size_t size) { g_images.emplace_back(image, image + size); }
void CountWait() { ++g_waits; }
constexpr TradutorOutput kOutput{CollectImage, CountWait};

void Put(Bytes& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put(Bytes& b, const char* id) { b.insert(b.end(), id, id + std::strlen(id)); }
uint32_t Get(const Bytes& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A chunk whose declared size may differ from what follows it.
Bytes Chunk(const char* id, const Bytes& content, long declared = -1) {
  Bytes c;
  Put(c, id);
  Put(c, declared < 0 ? static_cast<uint32_t>(content.size()) : static_cast<uint32_t>(declared), 4);
  c.insert(c.end(), content.begin(), content.end());
  return c;
}
Bytes Riff(std::vector<Bytes> chunks) {
  Bytes body;
  Put(body, "WAVE");
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes w;
  Put(w, "RIFF");
  Put(w, static_cast<uint32_t>(body.size()), 4);
  w.insert(w.end(), body.begin(), body.end());
  return w;
}
Bytes Format() {
  Bytes f;
  Put(f, 1, 2);
  Put(f, 1, 2);
  Put(f, 11025, 4);
  Put(f, 11025, 4);
  Put(f, 1, 2);
  Put(f, 8, 2);
  return f;
}

struct Unit {
  const char* name;
  int value;
  uint32_t length;
};
const Unit kUnits[] = {
    {"$A", 14, 100},    {"$ACIRC", 16, 200}, {"$AW", 22, 200},   {"$F", 31, 23956}, {"$I", 18, 100},
    {"$KA", 13, 200},   {"$L", 30, 40000},   {"$M", 25, 100},    {"$NN", 17, 200},
    {"$OTIL", 19, 200}, {"$P", 15, 100},     {"$RA", 12, 200},   {"$RR", 20, 100},
    {"$S", 10, 100},    {"$T", 11, 100},
};

struct IndexEntry {
  std::string name;
  uint32_t length;
  int32_t offset;
};

// The unit set: index sorted by name, one entry with a negative offset ("$V"), one reaching past
// the end of the data file ("$Z"), and a tail shorter than an entry that names "$ZZ".
void WriteUnitSet(const fs::path& dir) {
  Bytes data;
  std::vector<IndexEntry> entries;
  for (const Unit& u : kUnits) {
    entries.push_back({u.name, u.length, static_cast<int32_t>(data.size())});
    data.insert(data.end(), u.length, static_cast<uint8_t>(u.value));
  }
  entries.push_back({"$V", 10, -1});
  entries.push_back({"$Z", 100, static_cast<int32_t>(data.size() - 10)});
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  Bytes index;
  for (const IndexEntry& e : entries) {
    index.push_back(static_cast<uint8_t>(e.name.size()));
    std::string padded = e.name + std::string(8 - e.name.size(), ' ');
    index.insert(index.end(), padded.begin(), padded.end());
    Put(index, e.length, 2);
    Put(index, static_cast<uint32_t>(e.offset), 4);
  }
  Bytes tail = {3, '$', 'Z', 'Z', ' ', ' ', ' ', ' ', ' ', 10, 0, 0, 0, 0};
  index.insert(index.end(), tail.begin(), tail.end());
  WriteFile(dir / "DIFONES2.IND", index);
  WriteFile(dir / "DIFONES2.DIF", data);
  WriteFile(dir / "regras.rgr", std::string("; fixture\n(K)=k|\n(A)=a|\n"));
  WriteFile(dir / "portug.exc", std::string("ola=ka\n"));
}

void WriteLetters(const fs::path& dir) {
  WriteFile(dir / "_98.wav", Riff({Chunk("fmt ", Format()), Chunk("data", Bytes(300, 200))}));
  WriteFile(dir / "_99.wav", Riff({Chunk("FMT ", Format()), Chunk("LIST", Bytes(7, 1)), Chunk("DATA", Bytes(50, 201))}));
  WriteFile(dir / "_100.wav", Riff({Chunk("fmt ", Format()), Chunk("LIST", Bytes(8, 1))}));
  WriteFile(dir / "_101.wav", Riff({Chunk("fmt ", Format()), Chunk("data", Bytes(30, 205), 1000)}));
  WriteFile(dir / "_103.wav", Riff({Chunk("fmt ", Format(), 100000)}));
  WriteFile(dir / "_120.wav", Riff({Chunk("fmt ", Format()), Chunk("data", Bytes(70000, 202))}));
  WriteFile(dir / "_44.wav", Riff({Chunk("fmt ", Format()), Chunk("data", Bytes(40, 203))}));
  WriteFile(dir / "_TRACO.wav", Riff({Chunk("fmt ", Format()), Chunk("data", Bytes(60, 204))}));
  WriteFile(dir / "_104.wav", std::string("RIF"));
}

Runs RunsOf(const Bytes& audio) {
  Runs runs;
  for (uint8_t b : audio) {
    if (!runs.empty() && runs.back().first == b) ++runs.back().second;
    else runs.push_back({b, 1});
  }
  return runs;
}

// The runs with the fade that ends a cut unit counted in the run it fades: single samples stepping
// from the run's value towards silence (128).
Runs WithoutFades(const Runs& runs) {
  Runs out;
  for (const auto& run : runs) {
    if (!out.empty() && run.second == 1) {
      const int from = out.back().first;
      const bool towardSilence = (from < 128 && run.first > from && run.first < 128) ||
                                 (from > 128 && run.first < from && run.first > 128);
      if (towardSilence) {
        ++out.back().second;
        continue;
      }
    }
    out.push_back(run);
  }
  return out;
}

std::string Show(const Runs& runs) {
  std::string s;
  for (const auto& [value, count] : runs) s += std::to_string(value) + "x" + std::to_string(count) + " ";
  return s;
}

class TradutorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/tradutor-test-XXXXXX";
    root_ = mkdtemp(tmpl);
    fs::create_directories(root_ / "letters");
    fs::create_directories(root_ / "units");
    WriteLetters(root_ / "letters");
    WriteUnitSet(root_ / "units");
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  void SetUp() override {
    ASSERT_EQ(TradutorStart(Letters(), Units(), kOutput), 0);
    TradutorSetTiming(0, 0, 100);
    TradutorTakeStats();
  }
  void TearDown() override { TradutorClose(); }

  static std::string Letters() { return (root_ / "letters").string(); }
  static std::string Units() { return (root_ / "units").string(); }

  // Plays and returns the samples of every image, each image's header checked.
  static Bytes Play(const std::string& phonetic, bool noPauses = false) {
    g_images.clear();
    g_waits = 0;
    SynthesisePhonetic(phonetic, noPauses);
    Bytes audio;
    for (const Bytes& image : g_images) {
      EXPECT_GT(image.size(), 44u);
      EXPECT_LE(image.size(), 64000u);
      if (image.size() < 44) continue;
      EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "RIFF");
      EXPECT_EQ(std::string(image.begin() + 8, image.begin() + 16), "WAVEfmt ");
      EXPECT_EQ(Get(image, 4, 4), image.size() - 8);
      EXPECT_EQ(Get(image, 16, 4), 16u);
      EXPECT_EQ(Get(image, 20, 2), 1u);      // PCM
      EXPECT_EQ(Get(image, 22, 2), 1u);      // mono
      EXPECT_EQ(Get(image, 24, 4), 11025u);  // rate
      EXPECT_EQ(Get(image, 28, 4), 11025u);  // bytes per second
      EXPECT_EQ(Get(image, 32, 2), 1u);      // block align
      EXPECT_EQ(Get(image, 34, 2), 8u);      // bits
      EXPECT_EQ(std::string(image.begin() + 36, image.begin() + 40), "data");
      EXPECT_EQ(Get(image, 40, 4), image.size() - 44);
      audio.insert(audio.end(), image.begin() + 44, image.end());
    }
    return audio;
  }

  static fs::path root_;
};

fs::path TradutorTest::root_;

TEST_F(TradutorTest, SegmentsSplitIntoChunksAndUnits) {
  struct Case {
    const char* phonetic;
    Runs runs;
    int dropped;
  } cases[] = {
      {"stra", {{10, 100}, {11, 100}, {12, 200}}, 0},  // $s, then "tra" split again: $t, $ra
      {"ka", {{13, 200}}, 0},
      {"pa", {{15, 90}, {14, 100}}, 0},  // no $PA: $p at 0.9, then $a
      {"kas", {{13, 200}, {10, 100}}, 0},
      {"as", {{14, 70}, {10, 100}}, 0},
      {"karr", {{13, 200}, {20, 100}}, 0},
      {"kaw", {{13, 120}, {22, 200}}, 0},
      {"straw", {{10, 100}, {11, 100}, {12, 120}, {22, 200}}, 0},  // consonants first, then "ra" at 0.6 before the glide
      {"tcha", {{14, 100}}, 1},  // "tch" stays whole; $tch has no fallback
      {"a^", {{16, 200}}, 0},
      {"ma^", {{25, 90}, {16, 200}}, 0},  // no $MACIRC: $m at 0.9, then $aCIRC
      {"o~", {{19, 200}}, 0},
      {"a~", {{16, 180}, {17, 180}}, 0},  // no $ATIL: $aCIRC at 0.9, then $nn at 0.9
      {"i~", {{18, 90}, {17, 180}}, 0},   // no $ITIL: $i at 0.9, then $nn
      // A nasal diphthong: "ma^" at 0.6, then "aw~"; $awCIRC splits into $a and $wCIRC (dropped).
      {"ma~w", {{25, 54}, {16, 120}, {14, 81}, {17, 180}}, 1},
      {"a~aw", {{16, 108}, {17, 180}, {14, 60}, {22, 200}}, 0},  // $nn at 0.9 whatever the factor
      {"zz", {}, 1},  // the index tail naming $ZZ is no entry
  };
  for (const Case& c : cases) {
    Runs runs = WithoutFades(RunsOf(Play(c.phonetic)));
    EXPECT_EQ(runs, c.runs) << c.phonetic << ": " << Show(runs);
    TradutorStats stats = TradutorTakeStats();
    EXPECT_EQ(stats.unitsDropped, c.dropped) << c.phonetic;
    EXPECT_EQ(stats.noiseBursts, 0) << c.phonetic;
  }
}

TEST_F(TradutorTest, MissingShortUnitsBecomeNoise) {
  struct Case {
    const char* phonetic;
    Runs afterNoise;
  } cases[] = {
      {"ga", {{14, 100}}},  // no $GA, no $G
      {"v", {}},            // $V has a negative offset
      {"z", {}},            // $Z reaches past the data file
      {"_", {}},            // "_" with nothing after it
  };
  for (const Case& c : cases) {
    Bytes audio = Play(c.phonetic);
    TradutorStats stats = TradutorTakeStats();
    EXPECT_EQ(stats.noiseBursts, 1) << c.phonetic;
    EXPECT_EQ(stats.unitsPlayed, static_cast<int>(c.afterNoise.size())) << c.phonetic;
    ASSERT_GE(audio.size(), 300u) << c.phonetic;
    EXPECT_TRUE(std::all_of(audio.begin(), audio.begin() + 300, [](uint8_t b) { return b >= 88 && b <= 167; }));
    EXPECT_EQ(RunsOf(Bytes(audio.begin() + 300, audio.end())), c.afterNoise) << c.phonetic;
  }
}

TEST_F(TradutorTest, UnitCutAndMinimumOnUnstressedUnits) {
  struct Case {
    int cut, minimum;
    const char* phonetic;
    Runs runs;
  } cases[] = {
      {50, 0, "[ ra]", {{12, 150}}},
      {50, 0, "[ rA]", {{12, 200}}},
      {50, 0, "[ kA ra]", {{13, 200}, {12, 150}}},  // after the stressed chunk units are cut again
      {50, 0, "[ ra kA]", {{12, 150}, {13, 200}}},
      {50, 0, "[ s]", {{10, 100}}},                 // units of two characters are never cut
      {180, 50, "ra", {{12, 50}}},
      {250, 300, "ra", {{12, 200}}},               // the minimum is no more than the unit
      {250, 0, "ra", {}},
      {-100, 0, "ra", {{12, 200}}},                // never more than the unit
  };
  for (const Case& c : cases) {
    TradutorSetTiming(c.cut, c.minimum, 100);
    Runs runs = WithoutFades(RunsOf(Play(c.phonetic)));
    EXPECT_EQ(runs, c.runs) << c.cut << " " << c.minimum << " " << c.phonetic << ": " << Show(runs);
  }
  // A cut unit fades to silence over its last quarter, at most 5 ms, so the next one starts from
  // silence, not from a step; a whole unit is played as it is.
  TradutorSetTiming(50, 0, 100);
  const Bytes audio = Play("[ ra kA]");
  ASSERT_EQ(audio.size(), 350u);
  EXPECT_EQ(audio[112], 12);
  EXPECT_GT(audio[113], 12);
  EXPECT_GE(audio[149], 120);
  EXPECT_TRUE(std::is_sorted(audio.begin() + 112, audio.begin() + 150));
  EXPECT_TRUE(std::all_of(audio.begin() + 150, audio.end(), [](uint8_t b) { return b == 13; }));
}

TEST_F(TradutorTest, LetterRecordings) {
  struct Case {
    std::string phonetic;
    Runs runs;
    int recordings, dropped;
  } cases[] = {
      {"[ /_b]", {{200, 300}}, 1, 0},
      {"[ /_c]", {{201, 50}}, 1, 0},   // chunk names in any case, other chunks skipped
      {"[ /_e]", {{205, 30}}, 1, 0},   // data shorter than declared
      {"[ /_d]", {}, 0, 1},            // no data chunk
      {"[ /_g]", {}, 0, 1},            // a chunk larger than the file
      {"[ /_h]", {}, 0, 1},            // shorter than a RIFF header
      {"[ /_f]", {}, 0, 1},            // no such recording
      {"[|]", {{204, 60}}, 1, 0},      // the hyphen's word
  };
  for (const Case& c : cases) {
    Runs runs = WithoutFades(RunsOf(Play(c.phonetic)));
    EXPECT_EQ(runs, c.runs) << c.phonetic << ": " << Show(runs);
    TradutorStats stats = TradutorTakeStats();
    EXPECT_EQ(stats.letterRecordings, c.recordings) << c.phonetic;
    EXPECT_EQ(stats.unitsDropped, c.dropped) << c.phonetic;
  }
}

TEST_F(TradutorTest, PunctuationPauses) {
  struct Case {
    const char* phonetic;
    bool noPauses;
    Runs runs;
  } cases[] = {
      {"[ /_,]", false, {{128, 4000}}}, {"[ /_.]", false, {{128, 8000}}},
      {"[ /_;]", false, {{128, 6000}}}, {"[ /_:]", false, {{128, 8000}}},
      {"[ /_,]", true, {{203, 40}}},    // the comma's recording instead
  };
  for (const Case& c : cases) {
    Runs runs = RunsOf(Play(c.phonetic, c.noPauses));
    EXPECT_EQ(runs, c.runs) << c.phonetic << " " << c.noPauses << ": " << Show(runs);
  }
}

TEST_F(TradutorTest, SegmentPauseBetweenGroups) {
  struct Case {
    int pause;
    const char* phonetic;
    Runs runs;
  } cases[] = {
      {150, "[ka][ka]", {{13, 200}, {128, 100}, {13, 200}}},
      {250, "[ka][ka]", {{13, 200}, {128, 200}, {13, 200}}},
      {99, "[ka][ka]", {{13, 400}}},
      {250, "[ka ka]", {{13, 400}}},      // a blank between segments: no pause
      {250, "[ka]", {{13, 200}}},         // none after the last
      {250, "[ka/ka]", {{14, 100}}},     // "/" inside a short segment is skipped: one chunk "kaka"
      {250, "[kakakakaka/ka]", {{14, 100}, {128, 200}, {13, 200}}},  // and ends a long one
  };
  for (const Case& c : cases) {
    TradutorSetTiming(0, 0, c.pause);
    Runs runs = RunsOf(Play(c.phonetic));
    EXPECT_EQ(runs, c.runs) << c.pause << " " << c.phonetic << ": " << Show(runs);
  }
}

TEST_F(TradutorTest, BufferIsHandedOnBeforeItOverflows) {
  Bytes audio = Play("l l");
  ASSERT_EQ(g_images.size(), 2u);
  EXPECT_EQ(g_images[0].size(), 44u + 40000);
  EXPECT_EQ(g_waits, 1);
  EXPECT_EQ(RunsOf(audio), (Runs{{30, 80000}}));

  Play("l l l");
  EXPECT_EQ(g_images.size(), 3u);
  EXPECT_EQ(g_waits, 2);

  // 44 + 40000 + 23956 bytes would fill the buffer exactly: that already hands it on.
  Play("l f");
  ASSERT_EQ(g_images.size(), 2u);
  EXPECT_EQ(g_images[1].size(), 44u + 23956);

  // A recording longer than the buffer is read up to 64000 bytes, in more than one image.
  audio = Play("[ /_x]");
  EXPECT_EQ(RunsOf(audio), (Runs{{202, 64000}}));
  EXPECT_GE(g_images.size(), 2u);

  Play("");
  EXPECT_TRUE(g_images.empty());
}

TEST_F(TradutorTest, StartLoadsRulesAndTheUnitSetOfItsOwnName) {
  TradutorClose();
  TradutorUnitSetName() = "OUTRO";
  // Backslashes and no trailing separator, as Tirel.ini may write them.
  std::string letters = Letters(), units = Units();
  std::replace(letters.begin(), letters.end(), '/', '\\');
  ASSERT_EQ(TradutorStart(letters, units, kOutput), 0);
  EXPECT_EQ(TradutorUnitSetName(), "DIFONES2");
  EXPECT_EQ(WordToPhonetic("ka"), "[k/A]");
  EXPECT_EQ(WordToPhonetic("ola"), "[k/A]");
  EXPECT_EQ(RunsOf(Play(WordToPhonetic("ola"))), (Runs{{13, 200}}));
  EXPECT_EQ(RunsOf(Play("[ /_b]")), (Runs{{200, 300}}));

  TradutorClose();
  EXPECT_TRUE(Play("ka").empty());
  EXPECT_TRUE(g_images.empty());
  EXPECT_EQ(WordToPhonetic("ka"), "[ /_K/ /_A]");
}

TEST_F(TradutorTest, StartFailures) {
  TradutorClose();
  const fs::path dir = root_ / "start";
  auto variant = [&](const char* name, const char* missing) {
    fs::path units = dir / name;
    fs::create_directories(units);
    WriteUnitSet(units);
    if (missing) fs::remove(units / missing);
    return units.string();
  };
  struct Case {
    std::string letters, units;
    int code;
  } cases[] = {
      {(root_ / "none").string(), Units(), 1},
      {(root_ / "units" / "DIFONES2.IND").string(), Units(), 1},  // a file, not a directory
      {"", Units(), 1},
      {Letters(), (root_ / "none").string(), 1},
      {Letters(), variant("noindex", "DIFONES2.IND"), 1},
      {Letters(), variant("nodata", "DIFONES2.DIF"), 1},
      {Letters(), variant("norules", "regras.rgr"), 2},
      {Letters(), variant("noexceptions", "portug.exc"), 2},
      {Letters(), variant("complete", nullptr), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TradutorStart(c.letters, c.units, kOutput), c.code) << c.letters << " " << c.units;
    EXPECT_EQ(TradutorUnitSetName(), "DIFONES2");
    // Nothing is played after a failed start.
    EXPECT_EQ(Play("ka").empty(), c.code != 0) << c.units;
    TradutorClose();
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tirel
