// The loudness the recordings and the unit set share: the RMS level of the 10 ms frames in which
// something is said, so that pauses and the silence around a word do not count.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tirel::tools {

// Speech level of the recordings and of the units, in dB below full scale (docs/PHONETICS.md).
inline constexpr double kSpeechLevelDbfs = -16.0;

// x in units of fullScale; frames quieter than -45 dBFS are pauses. -120 when nothing is said.
inline double SpeechLevelDbfs(const std::vector<float>& x, float fullScale, size_t frame) {
  double energy = 0;
  size_t frames = 0;
  for (size_t at = 0; at + frame <= x.size(); at += frame) {
    double e = 0;
    for (size_t k = at; k < at + frame; ++k) e += static_cast<double>(x[k]) * x[k];
    e /= static_cast<double>(frame) * fullScale * fullScale;
    if (10 * std::log10(e + 1e-12) < -45) continue;
    energy += e;
    ++frames;
  }
  return frames == 0 ? -120 : 10 * std::log10(energy / static_cast<double>(frames));
}

// The gain that brings a sound at levelDbfs to the shared level, held down so that no sample of a
// sound peaking at peak (units of fullScale) reaches full scale.
inline float LevellingGain(double levelDbfs, float peak, float fullScale) {
  const double wanted = std::pow(10.0, (kSpeechLevelDbfs - levelDbfs) / 20);
  const double limit = peak > 0 ? 0.98 * fullScale / peak : wanted;
  return static_cast<float>(std::min(wanted, limit));
}

}  // namespace tirel::tools
