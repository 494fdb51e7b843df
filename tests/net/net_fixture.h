// The network tests' fixture: a private Tirel.ini, a clean console, the local test server for
// the whole suite, and a few helpers to ask it for a scenario.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "net/socket.h"
#include "net/tls.h"
#include "tests/net/test_server.h"
#include "tests/unit/test_env.h"

namespace tirel::test {

class NetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<NetTestServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(server_->ok()) << "the test server did not start";
    Settings("TIMEOUT_REDE=1000\r\n");
    ConsoleEnsureWindow();
    ConsoleClear();
  }
  void TearDown() override {
    for (Socket s : open_) NetCloseSocket(s);
  }

  // The [TIREL] section of Tirel.ini.
  void Settings(const std::string& lines) { TempHome::WriteFile(home_.UserIni(), "[TIREL]\r\n" + lines); }
  void TrustTestCertificate() { Settings("TIMEOUT_REDE=1000\r\nSSL_ARQUIVO_CA=" + server_->cert() + "\r\n"); }

  uint16_t Port(const char* name) { return server_->port(name); }

  Socket Keep(Socket s) {
    if (s >= 0) open_.push_back(s);
    return s;
  }
  void Close(Socket s) {
    std::erase(open_, s);
    NetCloseSocket(s);
  }

  // Connects (over TLS to "localhost" when tls), and sends the scenario's request line.
  Socket Ask(const std::string& request, bool tls = false) {
    Socket s = Keep(tls ? NetConnectTls("localhost", Port("tls")) : NetConnect("127.0.0.1", Port("plain")));
    if (s >= 0) {
      EXPECT_TRUE(NetSendLine(s, request));
    }
    return s;
  }

  static std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    return hex;
  }

  // Every line until the end of data.
  static std::vector<std::string> ReadAll(LineReader& reader) {
    std::vector<std::string> lines;
    while (auto line = ReadLine(reader, 5)) lines.push_back(*line);
    return lines;
  }

  static bool ScreenShows(const std::string& text) {
    for (int row = 1; row <= kConsoleRows; ++row)
      if (ConsoleRowText(row).find(text) != std::string::npos) return true;
    return false;
  }

  TempHome home_;
  std::vector<Socket> open_;
  static inline std::unique_ptr<NetTestServer> server_;
};

}  // namespace tirel::test
