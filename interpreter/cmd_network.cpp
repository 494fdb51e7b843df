// INTERNET, CONECTA, ATIVASSL, SERVE, OBSERVA and IP: network connections on the channels.
#include <string>

#include "console/keyboard.h"
#include "console/speech.h"
#include "interpreter/channels.h"
#include "interpreter/commands.h"
#include "interpreter/interpreter.h"
#include "interpreter/net_channel.h"
#include "interpreter/script_index.h"
#include "interpreter/values.h"
#include "net/socket.h"
#include "net/tls.h"
#include "platform/text.h"

namespace tirel {
namespace {

constexpr const char* kConnectionError = "Erro de conexao";
constexpr const char* kPortError = "Erro na porta TCP/IP";
// CONECTA's outcomes in quiet mode.
constexpr int kConnected = 0, kNotConnected = 1, kPortNotNumber = 2;

// Where the last CONECTA wanted to go, for ATIVASSL.
std::string g_lastHost;
std::string g_lastPort;

// Only the low 16 bits of the number are a port.
std::optional<uint16_t> PortOf(const std::string& text) {
  auto number = TextToInteger(text);
  if (!number) return std::nullopt;
  return static_cast<uint16_t>(static_cast<uint32_t>(*number) & 0xFFFF);
}

// Removes word (upper case, its blank included) from the front of rest.
bool TakeWord(std::string& rest, std::string_view word) {
  if (!Latin1Upper(std::string_view(rest).substr(0, word.size())).starts_with(word)) return false;
  rest = Trim(std::string_view(rest).substr(word.size()));
  return true;
}

void Attach(int channel, Socket socket) {
  // Putting the connection on a channel closes what the channel held, which would clear the
  // TLS mode this very connection was made in.
  const bool tls = NetTlsMode();
  ChannelAttach(channel, std::make_unique<NetChannel>(socket));
  SetNetTlsMode(tls);
}

bool MakesSecureConnections(const LineCommand& line) {
  if (line.upperWord == "ATIVASSL") return true;
  if (line.upperWord != "CONECTA") return false;
  std::string rest = line.arguments;
  return TakeWord(rest, "SSL ");
}

}  // namespace

void NetworkPrepareForScript() {
  for (int number = 1; number <= LineCount(); ++number)
    if (MakesSecureConnections(StoredLineCommand(number))) return TlsPrepareInBackground();
}

bool CommandInternet(const std::string& arguments) {
  const std::string word = Latin1Upper(arguments);
  if (word == "INICIA")
    NetStart();
  else if (word == "TERMINA")
    NetStop();
  else
    return false;
  return true;
}

bool CommandConecta(const std::string& arguments) {
  std::string rest = arguments;
  if (TakeWord(rest, "SSL ")) SetNetTlsMode(true);
  const bool quiet = TakeAmpersand(rest);
  auto fail = [quiet](int status, const char* message) {
    if (!quiet) WriteLineAndSpeak(message);
    SetStatusValue(status);
    return quiet;
  };
  int channel = -1;
  std::string host, port;
  if (!ParseChannel(rest, channel) || !ParseValue(rest, host) || !ParseValue(rest, port))
    return fail(kNotConnected, kConnectionError);
  g_lastHost = host;
  g_lastPort = port;
  if (!rest.empty()) return fail(kNotConnected, kConnectionError);
  const std::optional<uint16_t> number = PortOf(port);
  if (!number) return fail(kPortNotNumber, kPortError);
  const Socket socket = NetTlsMode() ? NetConnectTls(host, *number) : NetConnect(host, *number);
  if (socket < 0) return fail(kNotConnected, kConnectionError);
  Attach(channel, socket);
  if (quiet) SetStatusValue(kConnected);
  return true;
}

bool CommandAtivaSsl(const std::string& arguments) {
  std::string rest = arguments;
  int channel = -1;
  if (!ParseChannel(rest, channel)) return false;
  // Writing moves to a TLS connection of its own; reading stays where it was.
  if (NetChannel* net = NetChannelAt(channel)) {
    const std::optional<uint16_t> port = PortOf(g_lastPort);
    net->WriteTo(port ? NetConnectTls(g_lastHost, *port) : kInvalidSocket);
  }
  return true;
}

bool CommandServe(const std::string& arguments) {
  std::string rest = arguments;
  int channel = -1;
  std::string port;
  if (!ParseChannel(rest, channel) || !ParseValue(rest, port) || !rest.empty()) {
    WriteLineAndSpeak(kConnectionError);
    return false;
  }
  const std::optional<uint16_t> number = PortOf(port);
  if (!number) {
    WriteLineAndSpeak(kPortError);
    return false;
  }
  const Socket listening = NetListen(*number);
  const Socket accepted = NetAccept(listening);
  NetCloseSocket(listening);
  if (accepted < 0) {
    WriteLineAndSpeak(kConnectionError);
    return false;
  }
  Attach(channel, accepted);
  return true;
}

bool CommandObserva(const std::string& arguments) {
  std::string rest = arguments;
  const bool keyboard = TakeWord(rest, "TECLADO ");
  int channel = -1, slot = -1;
  if ((!keyboard && !ParseChannel(rest, channel)) || !ParseTarget(rest, slot) || !rest.empty()) return false;
  // The key stays in the queue for whoever reads next.
  NetChannel* net = keyboard ? nullptr : NetChannelAt(channel);
  const bool ready = keyboard ? ConsoleKeyWaiting() : net && net->DataReady();
  VariableText(slot) = ready ? "1" : "0";
  return true;
}

bool CommandIp(const std::string& arguments) {
  std::string rest = arguments;
  const bool local = TakeWord(rest, "LOCAL ");
  if (!local && !TakeWord(rest, "REMOTO ")) return false;
  int channel = -1, slot = -1;
  if (!ParseChannel(rest, channel) || !ParseTarget(rest, slot) || !rest.empty()) return false;
  NetChannel* net = NetChannelAt(channel);
  if (!net) return false;
  auto address = local ? NetLocalAddress(net->WriteSocket()) : NetRemoteAddress(net->WriteSocket());
  if (!address) return false;
  VariableText(slot) = *address;
  return true;
}

}  // namespace tirel
