// Choosing a system voice: which voice a voice number ("SERVFALA" "VOZ", 1-based) names, and
// the rate and pitch of "SERVFALA" (-10 to 10, 0 the voice's own) on each synthesiser's scale.
#pragma once
#include <string>
#include <vector>

namespace tirel {

struct VoiceEntry {
  std::string name;      // as the synthesiser names it
  std::string language;  // "pt-BR", "pt", "en-US" ...
};

// The Portuguese voices, Brazilian ones first (the programs speak Brazilian Portuguese), each
// group in the order given. With none Portuguese: all voices when wholeListOtherwise, else none.
std::vector<VoiceEntry> VoicesByNumber(const std::vector<VoiceEntry>& all, bool wholeListOtherwise);

// A voice number's voice (1-based); nullptr when the number is outside the list.
const VoiceEntry* VoiceNumbered(const std::vector<VoiceEntry>& voices, int number);

// speech-dispatcher's -100..100, for rate and pitch alike.
int DispatcherScale(int value);
// espeak-ng's words per minute. Values beyond 10 are words per minute already (the first system
// voice kind keeps rates above 10, as its engines counted them).
int EspeakRate(int speed);
// espeak-ng's 0..100, 50 its own.
int EspeakPitch(int pitch);

}  // namespace tirel
