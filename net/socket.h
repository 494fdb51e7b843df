// TCP connections over POSIX sockets, plain or through the TLS link, and the line reader that
// assembles received bytes into lines. Blocking, on the interpreter's thread: connecting,
// listening and accepting block; every wait for data pumps the console.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tirel {

using Socket = int;
constexpr Socket kInvalidSocket = -1;

// A line longer than this arrives in pieces of this size, so a peer that never ends its line
// cannot exhaust memory.
constexpr size_t kMaxLineLength = 1 << 20;
// A whole TLS record's worth: one read, one decryption call, however the peer sends.
constexpr size_t kLineReaderBuffer = 16384;
// The poll wait before the first outgoing connection, and when "TIMEOUT_REDE" is unusable.
constexpr int kDefaultPollWaitMicros = 20000;

bool NetStart();
void NetStop();

// The host is a dotted IPv4 address (taken as it is) or a name (its first IPv4 address).
Socket NetConnect(const std::string& host, uint16_t port);
// NetConnect, then the TLS handshake with the host name; kInvalidSocket when either fails.
Socket NetConnectTls(const std::string& host, uint16_t port);
Socket NetListen(uint16_t port);
// Waits without a time limit for one incoming connection.
Socket NetAccept(Socket listening);
// Also shuts the TLS link down when the socket is the link's.
void NetCloseSocket(Socket socket);
// Every byte of the text (an empty text fails).
bool NetSendText(Socket socket, std::string_view text);
// The text and CR LF in one send.
bool NetSendLine(Socket socket, std::string_view text);

// The IPv4 address, dotted, at this end (local) or the other end of a connected socket;
// nothing for an invalid socket.
std::optional<std::string> NetLocalAddress(Socket socket);
std::optional<std::string> NetRemoteAddress(Socket socket);

// Four dot-separated groups of 1 to 3 digits below 256, nothing else.
bool IsDottedAddress(std::string_view host);
// Microseconds one readiness check waits ("TIREL" "TIMEOUT_REDE", read on each connection).
int NetPollWaitMicros();
// Seconds without a byte from the peer after which a read of a script's connection gives up
// ("TIREL" "LIMITE_RESPOSTA", read on each connection; 0: no limit).
int NetResponseLimitSeconds();
// A whole number from section "TIREL", kept within [low, high]; fallback when the key is
// missing or not a number.
int NetSetting(const char* key, int fallback, int low, int high);

// Why a read delivered nothing.
enum class ReadEnd { None, Closed, TimedOut, Stopped };

struct LineReader {
  Socket socket = kInvalidSocket;
  std::array<uint8_t, kLineReaderBuffer> buffer{};
  size_t position = 0;
  size_t filled = 0;
  // What a read that ran out of time had gathered: the next read goes on from it.
  std::string partial;
  // Asked while no data comes: true gives the read up (the user stopped waiting).
  std::function<bool()> stopWaiting;
  ReadEnd lastEnd = ReadEnd::None;
};

LineReader NewLineReader(Socket socket);
// Unread bytes, decrypted TLS data, or the socket readable within the poll wait (pumps once).
bool DataReady(LineReader& reader);
// Receives when the buffer is used up; nothing when the connection has ended, after
// timeLimitSeconds without a byte (0: no limit) or when stopWaiting says so (see lastEnd).
std::optional<uint8_t> ReadByte(LineReader& reader, int timeLimitSeconds = 0);
// A line without its LF or CR LF; the last line is delivered without a line end when the
// connection ends. Nothing at the end of data, after timeLimitSeconds without a byte from the
// peer (0: no limit), or when stopWaiting says so; lastEnd tells which.
std::optional<std::string> ReadLine(LineReader& reader, int timeLimitSeconds);

// Waits up to milliseconds for the socket to become readable (or writable), pumping the console
// all along; true when it did. The network's pauses are real time, also under a front end
// whose own waits are virtual: the peer lives in real time.
bool NetWaitSocket(Socket socket, bool forWriting, int milliseconds);

}  // namespace tirel
