// The media command strings ("open "x.mp3" alias m", "status m position"...), parsed apart from
// the player so that the grammar can be tested and fuzzed alone.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tirel::platform {

// Longest command the player takes; the answer is cut to kMciAnswerLimit bytes.
constexpr size_t kMciCommandLimit = 1023;
constexpr size_t kMciAnswerLimit = 1023;

enum class MciVerb { Open, Play, Pause, Resume, Stop, Seek, Close, Status, SetAudio, Window };
enum class MciItem { None, Mode, Length, Position, Ready };
enum class MciChannel { Both, Left, Right };

struct MciCommand {
  MciVerb verb = MciVerb::Open;
  std::string device;  // an alias, a file name (open, play) or "all" (close)
  std::string alias;   // open: the alias given, empty when none
  std::optional<int64_t> from, to;  // play: milliseconds; seek: to (INT64_MAX = end)
  MciItem item = MciItem::None;
  MciChannel channel = MciChannel::Both;
  int volume = 1000;  // setaudio: 0 to 1000
};

// nullopt for anything the player does not understand: an unknown verb or keyword, a missing
// or bad number, a command longer than kMciCommandLimit.
std::optional<MciCommand> ParseMciCommand(std::string_view text);

}  // namespace tirel::platform
