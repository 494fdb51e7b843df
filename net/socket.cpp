#include "net/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "console/config.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "net/tls.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace tirel {
namespace {

constexpr int kEmptyPollMs = 100;
constexpr int kPumpSliceMs = 20;
// A poll wait longer than this would leave the console without its pump for too long.
constexpr int kMaxPollWaitMicros = 10'000'000;

// A day: beyond it a limit is no limit a user could tell from none.
constexpr int kMaxResponseLimitSeconds = 86400;

int g_pollWaitMicros = 0;
int g_responseLimitSeconds = 0;
int64_t g_lastPumpMicros = 0;

void ReadResponseLimit() { g_responseLimitSeconds = NetSetting("LIMITE_RESPOSTA", 0, 0, kMaxResponseLimitSeconds); }

void ReadNetSettings() {
  g_pollWaitMicros = NetSetting("TIMEOUT_REDE", kDefaultPollWaitMicros, 0, kMaxPollWaitMicros);
  ReadResponseLimit();
}

bool OnTlsLink(Socket socket) { return socket >= 0 && TlsActive() && TlsSocket() == socket; }

std::optional<in_addr> ParseDotted(std::string_view host) {
  if (!IsDottedAddress(host)) return std::nullopt;
  in_addr address{};
  if (inet_pton(AF_INET, std::string(host).c_str(), &address) != 1) return std::nullopt;
  return address;
}

std::optional<in_addr> Resolve(const std::string& host) {
  if (auto address = ParseDotted(host)) return address;
  // A NUL would make the look-up ask for a shorter name than the script gave.
  if (host.empty() || host.find('\0') != std::string::npos) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  in_addr address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return address;
}

sockaddr_in Address(in_addr host, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = host;
  a.sin_port = htons(port);
  return a;
}

// Scripts send a request line by line and then wait for the answer: without this, the last
// lines wait for the peer's delayed acknowledgement (tens of milliseconds per exchange).
void SendAtOnce(Socket socket) {
  int yes = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

// A socket whose next step failed is closed: a failed connection leaves nothing open.
Socket Fail(Socket socket) {
  if (socket >= 0) close(socket);
  return kInvalidSocket;
}

bool SendAll(Socket socket, std::string_view bytes) {
  if (socket < 0 || bytes.empty()) return false;
  while (!bytes.empty()) {
    size_t chunk = std::min<size_t>(bytes.size(), INT_MAX);
    ssize_t n;
    if (OnTlsLink(socket)) {
      n = TlsWrite(bytes.data(), static_cast<int>(chunk));
    } else {
      n = send(socket, bytes.data(), chunk, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
    }
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

enum class Fill { Data, Ended, TimedOut, Stopped };

Fill Refill(LineReader& reader, int* waitBudget) {
  reader.position = 0;
  reader.filled = 0;
  ssize_t n;
  if (OnTlsLink(reader.socket)) {
    n = TlsRead(reader.buffer.data(), static_cast<int>(reader.buffer.size()), waitBudget);
    if (n == kTlsTimedOut) return Fill::TimedOut;
  } else {
    do {
      n = recv(reader.socket, reader.buffer.data(), reader.buffer.size(), 0);
    } while (n < 0 && errno == EINTR);
  }
  if (n <= 0) return Fill::Ended;
  reader.filled = static_cast<size_t>(n);
  return Fill::Data;
}

void DropFinalCr(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

// Moves what the buffer holds of the current line into it. True when the line is complete:
// ended by LF (consumed, CR dropped) or cut at kMaxLineLength.
bool TakeFromBuffer(LineReader& reader, std::string& line) {
  const char* begin = reinterpret_cast<const char*>(reader.buffer.data()) + reader.position;
  size_t available = reader.filled - reader.position;
  const char* lf = static_cast<const char*>(std::memchr(begin, '\n', available));
  size_t length = lf ? static_cast<size_t>(lf - begin) : available;
  size_t take = std::min(length, line.size() < kMaxLineLength ? kMaxLineLength - line.size() : 0);
  // The CR of a CR LF just past the limit is no content: a line of exactly the limit stays whole.
  if (take < length && begin[take] == '\r' && line.size() + take == kMaxLineLength) ++take;
  line.append(begin, take);
  reader.position += take;
  if (take < length) return true;
  if (!lf) return false;
  ++reader.position;
  DropFinalCr(line);
  return true;
}

}  // namespace

bool NetStart() {
  // POSIX sockets need no library start; kept so callers bracket their use as everywhere.
  return true;
}

void NetStop() {}

bool IsDottedAddress(std::string_view host) {
  if (host.empty() || host.size() > 15) return false;
  int groups = 0;
  size_t i = 0;
  while (true) {
    size_t start = i;
    int value = 0;
    while (i < host.size() && host[i] >= '0' && host[i] <= '9') value = value * 10 + (host[i++] - '0');
    if (i == start || i - start > 3 || value > 255) return false;
    ++groups;
    if (i == host.size()) return groups == 4;
    if (host[i] != '.') return false;
    ++i;
  }
}

int NetPollWaitMicros() { return g_pollWaitMicros; }
int NetResponseLimitSeconds() { return g_responseLimitSeconds; }

int NetSetting(const char* key, int fallback, int low, int high) {
  SettingNumber n = ParseSettingNumber(Trim(IniRead("TIREL", key)));
  return n.ok ? std::clamp(n.value, low, high) : fallback;
}

Socket NetConnect(const std::string& host, uint16_t port) {
  Socket s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return kInvalidSocket;
  sockaddr_in local = Address(in_addr{htonl(INADDR_ANY)}, 0);
  if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return Fail(s);
  auto address = Resolve(host);
  if (!address) return Fail(s);
  sockaddr_in remote = Address(*address, port);
  int r;
  do {
    r = connect(s, reinterpret_cast<sockaddr*>(&remote), sizeof remote);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return Fail(s);
  SendAtOnce(s);
  ReadNetSettings();
  return s;
}

Socket NetConnectTls(const std::string& host, uint16_t port) {
  // One link at a time: a second connection is refused before it touches the first.
  if (TlsActive()) {
    ConsoleStreamWriteLine("Conex\xE3o segura recusada: j\xE1 h\xE1 outra aberta");
    return kInvalidSocket;
  }
  Socket s = NetConnect(host, port);
  if (s < 0) return kInvalidSocket;
  if (!TlsHandshake(s, host)) {
    TlsShutdown();
    return Fail(s);
  }
  return s;
}

Socket NetListen(uint16_t port) {
  Socket s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return kInvalidSocket;
  // A port just given up by an earlier run can be listened on again at once.
  int yes = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in local = Address(in_addr{htonl(INADDR_ANY)}, port);
  if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(s, 3) != 0) return Fail(s);
  return s;
}

Socket NetAccept(Socket listening) {
  if (listening < 0) return kInvalidSocket;
  Socket s;
  do {
    s = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
  } while (s < 0 && errno == EINTR);
  if (s < 0) return kInvalidSocket;
  SendAtOnce(s);
  ReadResponseLimit();
  return s;
}

void NetCloseSocket(Socket socket) {
  if (socket < 0) return;
  if (OnTlsLink(socket)) TlsShutdown();
  close(socket);
}

bool NetSendText(Socket socket, std::string_view text) { return SendAll(socket, text); }

bool NetSendLine(Socket socket, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text).append("\r\n");
  return SendAll(socket, line);
}

namespace {

std::optional<std::string> Dotted(Socket socket, int (*query)(int, sockaddr*, socklen_t*)) {
  if (socket < 0) return std::nullopt;
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (query(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET)
    return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) return std::nullopt;
  return std::string(text);
}

}  // namespace

std::optional<std::string> NetLocalAddress(Socket socket) { return Dotted(socket, getsockname); }
std::optional<std::string> NetRemoteAddress(Socket socket) { return Dotted(socket, getpeername); }

bool NetWaitSocket(Socket socket, bool forWriting, int milliseconds) {
  const int64_t deadline = ClockRealMicros() + int64_t{milliseconds} * 1000;
  while (true) {
    ConsolePumpMessages();
    int64_t left = deadline - ClockRealMicros();
    pollfd p{socket, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
    int slice = static_cast<int>(std::clamp<int64_t>((left + 999) / 1000, 0, kPumpSliceMs));
    if (poll(&p, 1, slice) > 0) return true;
    if (left <= 0) return false;
  }
}

LineReader NewLineReader(Socket socket) {
  LineReader reader;
  reader.socket = socket;
  return reader;
}

bool DataReady(LineReader& reader) {
  if (reader.position < reader.filled) return true;
  if (OnTlsLink(reader.socket) && TlsPending()) return true;
  pollfd p{reader.socket, POLLIN, 0};
  timespec wait{g_pollWaitMicros / 1'000'000, (g_pollWaitMicros % 1'000'000) * 1000L};
  bool readable = reader.socket >= 0 && ppoll(&p, 1, &wait, nullptr) > 0;
  ConsolePumpMessages();
  return readable;
}

namespace {

// A stream that keeps arriving never waits, so the console is pumped here, once a slice.
void PumpNowAndThen() {
  const int64_t now = ClockRealMicros();
  if (now - g_lastPumpMicros < kPumpSliceMs * 1000) return;
  g_lastPumpMicros = now;
  ConsolePumpMessages();
}

// Takes what has already arrived without polling first (a poll and a pump for every block cost
// more than the block's own reading); nothing when the peer has not sent more yet.
std::optional<Fill> RefillAtOnce(LineReader& reader) {
  reader.position = 0;
  reader.filled = 0;
  ssize_t n;
  if (OnTlsLink(reader.socket)) {
    int noWait = 0;
    n = TlsRead(reader.buffer.data(), static_cast<int>(reader.buffer.size()), &noWait);
    if (n == kTlsTimedOut) return std::nullopt;
  } else {
    do {
      n = recv(reader.socket, reader.buffer.data(), reader.buffer.size(), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::nullopt;
  }
  if (n <= 0) return Fill::Ended;
  reader.filled = static_cast<size_t>(n);
  PumpNowAndThen();
  return Fill::Data;
}

// Waits for the peer's next bytes and takes them into the used-up buffer. The silence limit
// counts from the start of this wait: a peer that keeps sending is never cut off.
Fill WaitAndRefill(LineReader& reader, int timeLimitSeconds) {
  // An invalid socket can never become readable: its data has ended.
  if (reader.socket < 0) return Fill::Ended;
  if (auto fill = RefillAtOnce(reader)) return *fill;
  const bool limited = timeLimitSeconds > 0;
  const int64_t deadline = ClockRealMicros() + int64_t{timeLimitSeconds} * 1'000'000;
  while (!DataReady(reader)) {
    if (reader.stopWaiting && reader.stopWaiting()) return Fill::Stopped;
    if (limited && ClockRealMicros() >= deadline) return Fill::TimedOut;
    NetWaitSocket(reader.socket, false, kEmptyPollMs);
  }
  int budget = static_cast<int>(std::max<int64_t>(0, (deadline - ClockRealMicros()) / 1000 / kEmptyPollMs));
  return Refill(reader, limited ? &budget : nullptr);
}

ReadEnd EndOf(Fill fill) {
  switch (fill) {
    case Fill::Data: return ReadEnd::None;
    case Fill::Ended: return ReadEnd::Closed;
    case Fill::TimedOut: return ReadEnd::TimedOut;
    case Fill::Stopped: return ReadEnd::Stopped;
  }
  return ReadEnd::Closed;
}

}  // namespace

std::optional<uint8_t> ReadByte(LineReader& reader, int timeLimitSeconds) {
  reader.lastEnd = ReadEnd::None;
  if (reader.position >= reader.filled) {
    const Fill fill = WaitAndRefill(reader, timeLimitSeconds);
    reader.lastEnd = EndOf(fill);
    if (fill != Fill::Data) return std::nullopt;
  }
  return reader.buffer[reader.position++];
}

std::optional<std::string> ReadLine(LineReader& reader, int timeLimitSeconds) {
  std::string line = std::move(reader.partial);
  reader.partial.clear();
  reader.lastEnd = ReadEnd::None;
  while (true) {
    if (reader.position < reader.filled) {
      if (TakeFromBuffer(reader, line)) return line;
      continue;
    }
    const Fill fill = WaitAndRefill(reader, timeLimitSeconds);
    if (fill == Fill::Data) continue;
    reader.lastEnd = EndOf(fill);
    if (fill == Fill::Ended) break;
    // What arrived so far is kept for the next read, not thrown away.
    reader.partial = std::move(line);
    return std::nullopt;
  }
  if (line.empty()) return std::nullopt;
  reader.lastEnd = ReadEnd::None;
  DropFinalCr(line);
  return line;
}

}  // namespace tirel
