// Numbers, the time and the date, spoken from one recording per Portuguese number word.
#pragma once
#include <cstdint>
#include <string>

namespace tirel {

// Portuguese words separated by single spaces ("mil e duzentos e trinta e quatro"); only the
// last 15 decimal digits count. A multiple of a thousand keeps its group name's trailing space.
std::string NumberToWords(uint64_t n);
// The recording name of a number word: "_" + the word without tildes, at most 8 characters
// ("quatrocentos" -> "_quatroc", "dezessete" -> "_dezeset").
std::string NumberWordSoundName(const std::string& word);
// Plays the words' recordings as one sound, to its end or a key press; feminine turns a last
// "um"/"dois" into "uma"/"duas".
void SpeakNumberWords(const std::string& words, bool feminine);
void SpeakTime(int hour, int minute);
void SpeakDate(int day, int month, int year);
void SpeakTimeNow();
void SpeakDateNow();

}  // namespace tirel
