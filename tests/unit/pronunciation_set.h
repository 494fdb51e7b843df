// The pronunciation set (tests/fixtures/pronuncia.txt) as the test and the quality benchmark read it.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "speech/tradutor/letter_to_sound.h"

namespace tirel {

struct PronunciationEntry {
  std::string word, expected;  // UTF-8; expected: the segments, one blank apart
};

inline std::vector<PronunciationEntry> ReadPronunciationSet(const std::string& path) {
  std::vector<PronunciationEntry> set;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    PronunciationEntry e;
    fields >> e.word;
    for (std::string segment; fields >> segment;) e.expected += (e.expected.empty() ? "" : " ") + segment;
    set.push_back(e);
  }
  return set;
}

// What the loaded rules and exceptions make of a word, in the set's form.
inline std::string SaidSegments(const std::string& word) {
  std::string out;
  for (const std::string& segment : PhoneticSegments(WordToPhonetic(Utf8ToCp1252(word))))
    out += (out.empty() ? "" : " ") + segment;
  return Cp1252ToUtf8(out);
}

}  // namespace tirel
