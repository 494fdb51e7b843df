// SINTCONFIG: the speech output switched at run time between the synthesiser and an engine.
#include <array>
#include <optional>
#include <string>

#include "console/config.h"
#include "console/speech.h"
#include "interpreter/commands.h"
#include "interpreter/values.h"
#include "platform/text.h"

namespace tirel {

// SINTCONFIG TYPE SPEED STYPE VOICE SSPEED PITCH. TYPE 0 the synthesiser, 1 an engine, 2 as
// "TRADUTOR" "SAPI" says; -1 for any of the other five takes Tirel.ini's value. An argument
// that is not a number fails the command rather than being read as some number.
bool CommandSintConfig(const std::string& arguments) {
  std::string rest = arguments;
  std::array<int, 6> v{};
  for (int& value : v) {
    std::string text;
    if (!ParseValue(rest, text)) return false;
    std::optional<int32_t> n = TextToInteger(text);
    if (!n) return false;
    value = *n;
  }
  auto [type, speed, kind, voice, rate, pitch] = v;
  if (type < 0 || type > 2) return false;
  bool useEngine = type == 1;
  if (type == 2) {
    std::string sapi = IniRead("TRADUTOR", "SAPI");
    useEngine = !sapi.empty() && Latin1UpperChar(sapi[0]) == 'S';
  }
  auto configured = [](int value, const char* section, const char* key) {
    return value == -1 ? ParseSettingNumber(IniRead(section, key)).value : value;
  };
  speed = configured(speed, "TRADUTOR", "VELOCIDADE");
  kind = configured(kind, "SERVFALA", "TIPOSAPI");
  voice = configured(voice, "SERVFALA", "VOZ");
  rate = configured(rate, "SERVFALA", "VELOCIDADE");
  pitch = configured(pitch, "SERVFALA", "TOM");
  SpeechReconfigure(speed, useEngine, kind, voice, rate, pitch);
  return true;
}

}  // namespace tirel
