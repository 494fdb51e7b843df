// The Belta engine's text side: an utterance (Windows-1252) into the pho lines MBROLA reads.
// Four stages, each a module with its tables loaded from the engine's data files:
//   normaliser.cpp       numbers, ordinals, abbreviations and symbols into words ("portug.abr")
//   prosody.cpp          words into entries with intonation codes; phonemes into timed pho lines
//                        ("portug.pro", and the voice's diphones "portug.dfn")
//   letter_to_sound.cpp  entries into phonemes ("portug.nrl", "portug.exc")
//   pipeline.cpp         the five loads in order, and one utterance through every stage
// Every text here is a byte string in Windows-1252; lists are returned by value.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tirel::belta {

// ---- normalisation ------------------------------------------------------------------------

enum class Gender { Masculine, Feminine };

// Lines "KEY=expansion"; blank and ";" lines skipped; at most 2000 entries. False when the file
// cannot be opened.
bool LoadAbbreviations(const std::string& path);
// The expansion of the first entry whose key is the word (compared upper-cased), or "".
std::string FindAbbreviation(const std::string& word);
// Only letters, blanks and ! ( ) , . : ; ? remain: numbers and ordinals become words, known
// abbreviations are expanded, words without a vowel are spelled, other symbols named.
std::string NormaliseText(const std::string& text);
// 0 to 10^15 - 1 ("mil e um", "dois milhões "); other values are read digit by digit.
std::string CardinalToWords(int64_t value);
// Below 2000 as ordinal words ("vigésima primeira"); from 2000 on, the cardinal.
std::string OrdinalToWords(Gender gender, int64_t value);
// The spoken name of a byte; "" for the bytes without one.
std::string CharacterName(int code);

// ---- letter to sound ----------------------------------------------------------------------

// Rules "left(centre)right=output|", output phonemes joined by "&". False when the file cannot
// be opened; a line whose centre is empty is no rule.
bool LoadLetterRules(const std::string& path);
// Lines "WORD=REPLACEMENT|", at most 15000. False when the file cannot be opened.
bool LoadExceptions(const std::string& path);
// An upper-case word as it is to be transcribed: an exception's replacement, also for the word
// with a final run of S and M stripped (and put back after the replacement).
std::string ApplyExceptions(const std::string& word);
// 1-based position of the stressed vowel, or 0 when the word has no vowel.
int StressPosition(const std::string& word);
// Words that get no stress mark: shorter than 3 letters, and a few short function words.
bool IsUnstressedWord(const std::string& word);
// Appends the word's phoneme lines (the stressed one marked ">" when stress > 0) and the empty
// line that closes the word.
void WordToPhonemes(const std::string& word, int stress, std::vector<std::string>& phonemes);
// Entries "NNN|word" into the phoneme list: a ";" line per entry, then its phonemes, a pause
// line for a punctuation mark, "__" for a sentence boundary; linking r and s across words.
std::vector<std::string> TranscribeEntries(const std::vector<std::string>& entries);

// ---- prosody and timing -------------------------------------------------------------------

// Sections [DURAÇÃO], [CHAVES], [PROSÓDIA]. False when the file cannot be read or a section is
// missing or malformed; message then holds the reason, worded for the user. A duration that is
// not a number does not fail the load (the phoneme keeps 100 ms) but is reported in message.
bool LoadProsody(const std::string& path, std::string& message);
// One diphone a line, its two phoneme names separated by any non-name character. False when the
// file cannot be opened.
bool LoadDiphones(const std::string& path);
// Normalised text into entries "[CC]token", "[--]" for a sentence boundary.
std::vector<std::string> BuildEntryList(const std::string& text);
// Entries into "NNN|token": the intonation code of each entry in its context.
std::vector<std::string> ApplyIntonation(const std::vector<std::string>& entries);
// The phoneme list into MBROLA's input: "name ms [position Hz]" lines, ";word" comments and
// empty lines. No two neighbouring phonemes form a pair the voice lacks when the inventory
// offers a way round (docs/BELTA.md).
std::vector<std::string> GeneratePho(const std::vector<std::string>& phonemes, double pitchFactor,
                                     double durationFactor);

// ---- the whole pipeline -------------------------------------------------------------------

struct DataPaths { std::string rules, exceptions, diphones, prosody, abbreviations; };
// Loads the five files in the design's order; false with the design's error text on failure.
// (rules and exceptions "Erro na base de dados de português", abbreviations "Erro no arquivo de
// abreviaturas", prosody and diphones "Erro no arquivo de prosódia", the prosody loader's own
// reason after ": " when it gave one.) On success error is "" or a warning of the prosody loader.
bool PipelineLoad(const DataPaths& paths, std::string& error);
// One utterance (Windows-1252) through normalisation, entries, intonation, transcription and
// pho generation; the pho lines in order (the last one flushes).
// The last line is MBROLA's flush command "#"; a blank text gives only that line.
std::vector<std::string> PipelineTextToPho(const std::string& text, double pitchFactor, double durationFactor);

}  // namespace tirel::belta
