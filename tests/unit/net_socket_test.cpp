/*
 * The socket layer is checked against the fixture's test server, which Ask tells what bytes to
 * send, in what pieces, with what pauses and whether to close. A LineReader from NewLineReader is
 * read with ReadLine, ReadByte, DataReady or ReadAll. Lines come back without their line ends, and
 * an empty result means the end of data or a timeout. Lines longer than kMaxLineLength arrive in
 * pieces of that length. The line cases run over both plain and TLS connections. Other checks
 * cover dotted addresses, failed connections, the poll-wait and response-limit settings read on
 * each connection, and listening.
 */
#include "net/socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/net/net_fixture.h"

namespace tirel {
namespace {

using test::NetTest;
using Lines = std::vector<std::string>;

struct LinesCase {
  const char* name;
  int chunk;  // the server sends the bytes in pieces of this size
  std::string bytes;
  Lines lines;
};

// A CR not followed by LF stays inside its line, and bytes after the last line end still form a
// line when the server closes. A 5000-byte line crosses the reader's 4096-byte buffer, and an
// empty stream gives no lines at all.
const LinesCase kLinesCases[] = {
    {"crlf and lf lines", 1000, "HTTP/1.1 200 OK\r\nlf only\n", {"HTTP/1.1 200 OK", "lf only"}},
    {"split byte by byte", 1, "ab\r\ncd\n\r\n", {"ab", "cd", ""}},
    {"cr inside a line stays", 3, "a\rb\r\n", {"a\rb"}},
    {"last line without a line end", 2, "one\r\ntwo", {"one", "two"}},
    {"closed after a cr", 1000, "x\r", {"x"}},
    {"closed mid-line", 4, "abc\r\nde", {"abc", "de"}},
    {"a line across the 4096-byte buffer", 1500, std::string(5000, 'q') + "\r\nz\r\n",
     {std::string(5000, 'q'), "z"}},
    {"nothing at all", 1, "", {}},
};

// The bool parameter chooses TLS.
class LinesTest : public NetTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LinesTest, LinesArriveWithoutTheirEndsAndThenNothing) {
  const bool tls = GetParam();
  if (tls) TrustTestCertificate();
  for (const auto& c : kLinesCases) {
    SCOPED_TRACE(c.name);
    // Pieces of c.chunk bytes 5 ms apart, then the server closes.
    Socket s = Ask("send " + std::to_string(c.chunk) + " 5 close " + Hex(c.bytes), tls);
    ASSERT_GE(s, 0);
    LineReader reader = NewLineReader(s);
    EXPECT_EQ(ReadAll(reader), c.lines);
    // The end of data stays the end.
    EXPECT_FALSE(ReadLine(reader, 1));
    Close(s);
  }
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, LinesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Tls" : "Plain"; });

TEST_F(NetTest, TimeLimitGivesUpAndKeepsWhatArrived) {
  // "ab" at once, the line end 1.5 s later.
  Socket s = Ask("send 2 1500 close " + Hex("ab\n"));
  ASSERT_GE(s, 0);
  LineReader reader = NewLineReader(s);
  auto start = std::chrono::steady_clock::now();
  // The line end is 1.5 s away, so a one-second limit gives up.
  EXPECT_FALSE(ReadLine(reader, 1));
  // More than 10 empty polls of 100 ms each.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  // A limit of 0 waits without end: the newline arrives, and the "ab" kept from before is
  // returned.
  EXPECT_EQ(ReadLine(reader, 0), "ab");
  EXPECT_FALSE(ReadLine(reader, 0));
}

TEST_F(NetTest, ByteReaderAndDataReady) {
  Socket s = Ask("send 100 0 close " + Hex("xy"));
  ASSERT_GE(s, 0);
  LineReader reader = NewLineReader(s);
  bool ready = false;
  for (int polls = 0; polls < 250 && !ready; ++polls) ready = DataReady(reader);  // 5 s at most
  ASSERT_TRUE(ready);
  EXPECT_EQ(ReadByte(reader), 'x');
  EXPECT_TRUE(DataReady(reader));  // an unread byte in the buffer
  EXPECT_EQ(ReadByte(reader), 'y');
  // After the last byte and the close there is nothing more.
  EXPECT_FALSE(ReadByte(reader));
}

TEST_F(NetTest, AnEndlessLineArrivesInPiecesOfTheLimit) {
  Socket s = Ask("huge 2500000");
  ASSERT_GE(s, 0);
  LineReader reader = NewLineReader(s);
  EXPECT_EQ(ReadAll(reader),
            (Lines{std::string(kMaxLineLength, 'x'), std::string(kMaxLineLength, 'x'),
                   std::string(2500000 - 2 * kMaxLineLength, 'x'), "after"}));
  Close(s);

  s = Ask("endless");
  ASSERT_GE(s, 0);
  reader = NewLineReader(s);
  // An endless line keeps arriving as full-limit pieces.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ReadLine(reader, 5), std::string(kMaxLineLength, 'x'));
}

// A line of exactly kMaxLineLength bytes must not have its CR LF split off into an extra empty
// line.
TEST_F(NetTest, ALineOfExactlyTheLimitKeepsItsCrLfTogether) {
  std::string body(kMaxLineLength, 'y');
  Socket s = Ask("send 65536 0 close " + Hex(body + "\r\nz\r\n"));
  ASSERT_GE(s, 0);
  LineReader reader = NewLineReader(s);
  EXPECT_EQ(ReadAll(reader), (Lines{body, "z"}));
}

TEST_F(NetTest, SendLineIsTheTextAndCrLf) {
  // The server answers with the hex of the 7 bytes it received, so the reply shows the exact bytes
  // sent: "hello" then CR LF.
  Socket s = Ask("recv 7");
  ASSERT_GE(s, 0);
  EXPECT_TRUE(NetSendLine(s, "hello"));
  LineReader reader = NewLineReader(s);
  EXPECT_EQ(ReadLine(reader, 5), Hex("hello\r\n"));

  s = Ask("recv 2");
  ASSERT_GE(s, 0);
  // Sending empty text reports false.
  EXPECT_FALSE(NetSendText(s, ""));
  EXPECT_TRUE(NetSendText(s, "ok"));
  reader = NewLineReader(s);
  EXPECT_EQ(ReadLine(reader, 5), Hex("ok"));
}

TEST(NetAddress, DottedAddresses) {
  const struct {
    const char* host;
    bool dotted;
  } cases[] = {
      {"10.0.0.1", true},          {"127.0.0.1", true},          {"255.255.255.255", true},
      {"256.0.0.1", false},        {"1.2.3", false},             {"1.2.3.4.5", false},
      {".1.2.3", false},           {"1.2.3.", false},            {"1..2.3", false},
      {"0001.2.3.4", false},       {"localhost", false},         {"1.2.3.4a", false},
      {"", false},                 {"1.2.3.-4", false},          {"192.168.000.001", true},
  };
  // Exactly four decimal parts of 0 to 255, none empty, signed or lettered. Up to three digits per
  // part are accepted ("000"), but "0001" is rejected.
  for (const auto& c : cases) EXPECT_EQ(IsDottedAddress(c.host), c.dotted) << c.host;
}

// Binds loopback port 0 so the system picks a free port, reads it back, and closes the socket so
// nothing listens there.
uint16_t UnusedPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

TEST_F(NetTest, FailedConnectionsAreInvalidSockets) {
  // Names under .invalid never resolve.
  EXPECT_EQ(NetConnect("nao-existe.invalid", 80), kInvalidSocket);
  EXPECT_EQ(NetConnect("127.0.0.1.5", 80), kInvalidSocket);
  // The 18-character name holds a NUL after "localhost" and is refused, though "localhost" alone
  // reaches the test server.
  EXPECT_EQ(NetConnect(std::string("localhost\0.invalid", 18), Port("plain")), kInvalidSocket);
  EXPECT_EQ(NetConnect("127.0.0.1", UnusedPort()), kInvalidSocket);
  EXPECT_EQ(NetConnectTls("127.0.0.1", UnusedPort()), kInvalidSocket);
  EXPECT_FALSE(NetSendLine(kInvalidSocket, "x"));
  // A reader on the invalid socket ends at once.
  LineReader reader = NewLineReader(kInvalidSocket);
  EXPECT_FALSE(ReadLine(reader, 0));  // ends at once, even without a time limit
  EXPECT_FALSE(ReadByte(reader));
}

// TIMEOUT_REDE is read at each connect: text falls back to the default, and a negative value gives
// 0.
TEST_F(NetTest, PollWaitComesFromTheSettingOnEachConnection) {
  const struct {
    const char* setting;
    int micros;
  } cases[] = {
      {"TIMEOUT_REDE=5000\r\n", 5000}, {"", kDefaultPollWaitMicros},
      {"TIMEOUT_REDE=abc\r\n", kDefaultPollWaitMicros}, {"TIMEOUT_REDE=-7\r\n", 0},
  };
  for (const auto& c : cases) {
    Settings(c.setting);
    Socket s = Keep(NetConnect("127.0.0.1", Port("plain")));
    ASSERT_GE(s, 0);
    EXPECT_EQ(NetPollWaitMicros(), c.micros) << c.setting;
    Close(s);
  }
}

// No limit unless the user sets one: scripts that wait on a socket on purpose keep waiting.
TEST_F(NetTest, ResponseLimitComesFromTheSettingOnEachConnection) {
  // Text or negative values give 0, meaning no limit, and large values are capped at 86400
  // seconds.
  const struct {
    const char* setting;
    int seconds;
  } cases[] = {
      {"", 0}, {"LIMITE_RESPOSTA=30\r\n", 30}, {"LIMITE_RESPOSTA=x\r\n", 0}, {"LIMITE_RESPOSTA=-5\r\n", 0},
      {"LIMITE_RESPOSTA=999999999\r\n", 86400},
  };
  for (const auto& c : cases) {
    Settings(c.setting);
    Socket s = Keep(NetConnect("127.0.0.1", Port("plain")));
    ASSERT_GE(s, 0);
    EXPECT_EQ(NetResponseLimitSeconds(), c.seconds) << c.setting;
    Close(s);
  }
}

TEST_F(NetTest, ListenAcceptsOneConnection) {
  uint16_t port = UnusedPort();
  Socket listening = Keep(NetListen(port));
  ASSERT_GE(listening, 0);
  Socket client = Keep(NetConnect("127.0.0.1", port));
  ASSERT_GE(client, 0);
  Socket accepted = Keep(NetAccept(listening));
  ASSERT_GE(accepted, 0);
  // The byte 0xE1 passes through unchanged.
  EXPECT_TRUE(NetSendLine(client, "ol\xE1"));
  LineReader reader = NewLineReader(accepted);
  EXPECT_EQ(ReadLine(reader, 5), "ol\xE1");
  Close(client);
  // Once the client closes, the accepted side's reader ends.
  EXPECT_FALSE(ReadLine(reader, 5));
  EXPECT_EQ(NetListen(port), kInvalidSocket);  // still taken by the listening socket
}

}  // namespace
}  // namespace tirel
