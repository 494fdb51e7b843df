/*
 * Sorts a synthesiser's voices into one list that a 1-based voice number indexes, and maps the
 * -10..10 rate and pitch onto each synthesiser's scale. VoicesByNumber builds the list and
 * VoiceNumbered reads one entry from it; the scale functions stand alone.
 */
#include "speech/voices/voice_choice.h"

#include <algorithm>
#include <cmath>

#include "platform/text.h"

namespace tirel {
namespace {

// "pt", "pt-BR", "pt_br", "por": the language part before a region.
bool IsPortuguese(const std::string& language) {
  // Upper-casing first makes the match ignore case: "pt_br" becomes "PT_BR" and passes the "PT_"
  // test.
  std::string l = AsciiUpper(language);
  return l == "PT" || l == "POR" || l.starts_with("PT-") || l.starts_with("PT_");
}

bool IsBrazilian(const std::string& language) {
  std::string l = AsciiUpper(language);
  return l == "PT-BR" || l == "PT_BR";
}

}  // namespace

std::vector<VoiceEntry> VoicesByNumber(const std::vector<VoiceEntry>& all, bool wholeListOtherwise) {
  std::vector<VoiceEntry> out;
  for (const auto& v : all)
    if (IsBrazilian(v.language)) out.push_back(v);
  for (const auto& v : all)
    if (IsPortuguese(v.language) && !IsBrazilian(v.language)) out.push_back(v);
  // This fallback is taken only when no voice at all is Portuguese.
  if (out.empty() && wholeListOtherwise) return all;
  return out;
}

const VoiceEntry* VoiceNumbered(const std::vector<VoiceEntry>& voices, int number) {
  if (number < 1 || static_cast<size_t>(number) > voices.size()) return nullptr;
  return &voices[static_cast<size_t>(number) - 1];
}

// 7 gives 70; 15 is held at 10 and gives 100.
int DispatcherScale(int value) { return std::clamp(value, -10, 10) * 10; }

int EspeakRate(int speed) {
  constexpr int kNormal = 175, kSlowest = 80, kFastest = 450;
  if (speed > 10) return std::min(speed, kFastest);
  // Each 10 steps three times as fast or slow, about the proportion the desktop's voices keep.
  double wpm = kNormal * std::pow(3.0, std::max(speed, -10) / 10.0);
  return std::clamp(static_cast<int>(std::lround(wpm)), kSlowest, kFastest);
}

// -10 gives 0, 0 gives 50, 10 gives 100.
int EspeakPitch(int pitch) { return 50 + std::clamp(pitch, -10, 10) * 5; }

}  // namespace tirel
