// The Belta engine's front: text through the Portuguese pipeline (pipeline.h) into pho lines,
// spoken by one long-lived `mbrola -e DATABASE - -.raw` child over two pipes, its 16-bit
// 16000 Hz audio handed to the wave player in chunks or written to a WAV file.
//
// Linux mapping of the configuration (read by the console, passed in here):
//   "BELTATTS" "MBROLA_DB"  the voice's name, default "br4";
//   "BELTATTS" "DIR"        the data files' directory, default the installed share/tirel/belta/;
//   "BELTATTS" "BASE"       the data files' base name, default "portug";
//   "MBROLA" <name>         the voice file, as the registry's database entry was; default
//                           Debian's /usr/share/mbrola/<name>/<name>.
// Every operation runs on the program's one thread; every wait is the caller's `wait`.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tirel::belta {

// The wave player's two speed options, which the engine's audio must not go through.
struct SpeedOptions {
  bool fast = false, cutSpeech = false;
};

// What the engine needs from the speech front; every member is required.
struct BeltaOutput {
  void (*playImage)(const uint8_t* image, size_t size);  // a 44-byte-header WAV image to the wave player
  bool (*playerBusy)();                                  // the wave player still has sound queued
  void (*stopPlayer)();                                  // drop what the wave player has queued
  void (*wait)(int milliseconds);                        // pump the console for about that long, in real
                                                         // time: mbrola works while it passes
  SpeedOptions (*saveSpeedOptions)();                    // the options as they are, then both switched off
  void (*restoreSpeedOptions)(SpeedOptions saved);
};

struct BeltaConfiguration {
  std::string database = "br4";  // "MBROLA_DB"
  std::string directory;         // "DIR"; empty: dataDirectory below
  std::string base = "portug";   // "BASE"
};

struct BeltaFiles {
  std::string rules, exceptions, diphones, prosody, abbreviations;
};
// directory + base + ".nrl", ".exc", ".dfn", ".pro", ".abr"; the directory is the configured one,
// else installedDirectory, a separator added when it lacks one. File names of the system.
BeltaFiles BeltaDataFiles(const BeltaConfiguration& configuration, const std::string& installedDirectory);
// The voice file: the configured one ("MBROLA" <name>), else /usr/share/mbrola/<name>/<name>.
std::string BeltaDatabasePath(const std::string& database, const std::string& configuredPath);

// Before BeltaStart; empty: playback. A file name of the system (Windows-1252).
void BeltaSetOutputFile(const std::string& fileName);
// database: the voice file (BeltaDatabasePath). An empty data path takes its bare default name
// ("portug.nrl", ...). Starts mbrola and hears it answer; in file mode creates the file with a
// header of size 0. False with BeltaLastError saying why.
bool BeltaStart(const std::string& database, const std::string& rules, const std::string& exceptions,
                const std::string& diphones, const std::string& prosody, const std::string& abbreviations,
                const BeltaOutput& output);
void BeltaSetFactors(double pitchFactor, double durationFactor);
// Returns when the utterance's audio has all been handed on (playback: the last chunks may still
// play; playImage paces it by waiting while the player is full) or written. False when mbrola
// died during it (it is started again, once per utterance) or the output file could not be
// written. A blank text does nothing and is true.
bool BeltaSpeak(const std::string& text);
// The same from pho lines, past the text pipeline.
bool BeltaSpeakPho(const std::vector<std::string>& lines);
// Audio still coming or playing; always false in file mode.
bool BeltaIsSpeaking();
// Playback: what is still to be written to mbrola is dropped, mbrola drops what it holds, its
// audio still on the way is discarded and the player stopped. Safe from inside the output's
// callbacks; nothing in file mode.
void BeltaStop();
// The output file's header made to match its length; the child ended and reaped.
void BeltaClose();
const std::string& BeltaLastError();

// For tests: the running mbrola child's process id, 0 when none.
int BeltaChildProcess();

}  // namespace tirel::belta
