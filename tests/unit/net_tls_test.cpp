/*
 * The TLS layer runs over the same fixture. A single TLS link is active at a time, reported by
 * TlsActive and TlsSocket, and a second TLS connection is refused while plain sockets keep working
 * beside it. Certificate checks follow SSL_ARQUIVO_CA, SSL_ACEITAR_QUALQUER_CERTIFICADO and
 * OpenSSL's SSL_CERT_FILE and SSL_CERT_DIR; refusals appear on the console and are checked with
 * ScreenShows. Where settings change, a warm-up connection with verification off comes first, so
 * the next connection builds its context anew. Failed handshakes, missing libraries and broken
 * records end only the connection concerned.
 */
#include "net/tls.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "net/socket.h"
#include "tests/net/net_fixture.h"

namespace tirel {
namespace {

using test::NetTest;
using test::TempHome;

// One line with a five-second limit, or nothing.
std::optional<std::string> FirstLine(Socket s) {
  LineReader reader = NewLineReader(s);
  return ReadLine(reader, 5);
}

TEST_F(NetTest, TlsSendsTheServerNameAndRunsOnTheLink) {
  TrustTestCertificate();
  // The "sni" command answers "sni=" followed by the server name the client sent.
  Socket s = Ask("sni", true);
  ASSERT_GE(s, 0);
  EXPECT_TRUE(TlsActive());
  EXPECT_EQ(TlsSocket(), s);
  EXPECT_EQ(FirstLine(s), "sni=localhost");
  Close(s);
  // Closing the socket releases the link.
  EXPECT_FALSE(TlsActive());
}

TEST_F(NetTest, CertificatesAreVerifiedUnlessTheUserSaysOtherwise) {
  // Points the CA setting at the test server's own certificate.
  const std::string ca = "SSL_ARQUIVO_CA=" + server_->cert() + "\r\n";
  const struct {
    const char* name;
    std::string settings;
    const char* host;
    const char* refusal;  // nullptr: accepted
    // The port of each case; the "outro" server presents a chain issued for another name.
    const char* port = "tls";
  } cases[] = {
      {"self-signed, nothing trusted", "", "localhost", "Certificado do servidor recusado: certificado autoassinado"},
      {"trusted through the CA file", ca, "localhost", nullptr},
      {"trusted, but not issued for the address", ca, "127.0.0.1",
       "Certificado do servidor recusado: o certificado \xE9 de outro endere\xE7o"},
      // A name is checked as an address is: this chain is trusted, its name is another's.
      {"trusted, but issued for another name", ca, "localhost",
       "Certificado do servidor recusado: o certificado \xE9 de outro servidor", "outro"},
      {"verification off", "SSL_ACEITAR_QUALQUER_CERTIFICADO=S\r\n", "127.0.0.1", nullptr},
      {"verification off in lower case", "SSL_ACEITAR_QUALQUER_CERTIFICADO=sim\r\n", "localhost", nullptr},
      {"an explicit no", "SSL_ACEITAR_QUALQUER_CERTIFICADO=N\r\n", "localhost", "certificado autoassinado"},
      {"an unreadable CA file adds nothing", "SSL_ARQUIVO_CA=/nao/existe.pem\r\n", "localhost",
       "Arquivo de certificados n\xE3o p\xF4" "de ser lido: /nao/existe.pem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so each case's message is checked on its own.
    ConsoleClear();
    Settings(c.settings);
    Socket s = Keep(NetConnectTls(c.host, Port(c.port)));
    if (c.refusal) {
      EXPECT_EQ(s, kInvalidSocket);
      EXPECT_TRUE(ScreenShows(c.refusal));
      EXPECT_FALSE(TlsActive());
    } else {
      ASSERT_GE(s, 0);
      EXPECT_TRUE(NetSendLine(s, "sni"));
      // Connecting to an address sends no server name, so the answer is "sni=-"; hosts starting
      // with 'l' are "localhost".
      EXPECT_EQ(FirstLine(s), std::string("sni=") + (c.host[0] == 'l' ? "localhost" : "-"));
      EXPECT_FALSE(ScreenShows("recusado"));
      Close(s);
    }
  }
}

TEST_F(NetTest, TheSystemsAuthoritiesAreTrusted) {
  // OpenSSL's default trust store, pointed at the test's certificate.
  setenv("SSL_CERT_FILE", server_->cert().c_str(), 1);
  Settings("SSL_ACEITAR_QUALQUER_CERTIFICADO=S\r\n");  // another context first: the next is made anew
  Close(Keep(NetConnectTls("localhost", Port("tls"))));
  Settings("");
  Socket s = Keep(NetConnectTls("localhost", Port("tls")));
  // Removed once connected, so no later check sees it.
  unsetenv("SSL_CERT_FILE");
  ASSERT_GE(s, 0);
  EXPECT_TRUE(NetSendLine(s, "sni"));
  EXPECT_EQ(FirstLine(s), "sni=localhost");
}

// An environment variable set (or, with nullptr, removed) for a scope.
class ScopedVariable {
 public:
  // Saves the old value, if any; a nullptr value removes the variable.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  // Puts back the saved value, or removes a variable that was unset before.
  ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  // Must outlive the object; the callers pass literals and strings that live through the loop
  // body.
  const char* name_;
  std::optional<std::string> old_;
};

// Runs openssl to print the certificate's subject hash, the name OpenSSL looks up in a hashed
// directory as <hash>.0. Returns its first 8 characters, or empty if nothing could be read.
std::string SubjectHash(const std::string& cert) {
  FILE* hash = popen(("openssl x509 -hash -noout -in '" + cert + "'").c_str(), "r");
  char name[64] = {};
  const bool read = hash && fgets(name, sizeof name, hash) != nullptr;
  if (hash) pclose(hash);
  return read ? std::string(name, 8) : "";
}

// An access time older than the file's contents, so the next read of it sets it anew.
time_t MakeAccessStale(const std::string& path) {
  // Sets the access time to a fixed past second and the modification time to now, then returns the
  // access time stored.
  const timespec times[2] = {{1'000'000'000, 0}, {0, UTIME_NOW}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_atime;
}

// True when the access time has moved since the stale stamp, meaning the file was read.
bool ReadSince(const std::string& path, time_t stale) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && st.st_atime != stale;
}

// A bundle the user names with SSL_CERT_FILE is parsed whole; beside a hashed directory (which
// OpenSSL reads a certificate at a time) it is read only when the directory lacks an issuer.
TEST_F(NetTest, TheNamedBundleIsReadOnlyWhenTheHashedDirectoryLacksTheIssuer) {
  const std::string hash = SubjectHash(server_->cert());
  ASSERT_EQ(hash.size(), 8u);
  const std::string bundle = home_.dir() + "/bundle.pem", certificate = TempHome::ReadFile(server_->cert());
  TempHome::WriteFile(bundle, certificate);
  // Checks that a read really updates the access time here; otherwise the test skips.
  const time_t probe = MakeAccessStale(bundle);
  TempHome::ReadFile(bundle);
  if (!ReadSince(bundle, probe)) GTEST_SKIP() << "this file system keeps no access times";
  // The test's certificate under its hash, or under a hash no look-up asks for.
  TempHome::WriteFile(home_.dir() + "/answers/" + hash + ".0", certificate);
  // 00000000.0 is a hash no look-up asks for, so this directory never supplies the issuer.
  TempHome::WriteFile(home_.dir() + "/lacks/00000000.0", certificate);
  const struct {
    const char* name;
    const char* directory;
    const char* bundle;
    bool bundleRead;
  } cases[] = {
      {"the directory answers, no bundle named", "answers", nullptr, false},
      {"the directory answers", "answers", "bundle.pem", false},
      {"the directory lacks the issuer", "lacks", "bundle.pem", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string directory = home_.dir() + "/" + c.directory;
    // Both variables are restored when each iteration ends.
    ScopedVariable dirs("SSL_CERT_DIR", directory.c_str());
    ScopedVariable file("SSL_CERT_FILE", c.bundle ? bundle.c_str() : nullptr);
    Settings("SSL_ACEITAR_QUALQUER_CERTIFICADO=S\r\n");  // another context first: the next is made anew
    Close(Keep(NetConnectTls("localhost", Port("tls"))));
    Settings("");
    // The stamp is taken after the warm-up, so only the second connection's reading counts.
    const time_t stale = MakeAccessStale(bundle);
    Socket s = Keep(NetConnectTls("localhost", Port("tls")));
    ASSERT_GE(s, 0);
    EXPECT_TRUE(NetSendLine(s, "sni"));
    EXPECT_EQ(FirstLine(s), "sni=localhost");
    EXPECT_EQ(ReadSince(bundle, stale), c.bundleRead);
    Close(s);
  }
}

TEST_F(NetTest, ASecondTlsConnectionIsRefusedAndTheFirstGoesOn) {
  TrustTestCertificate();
  Socket first = Keep(NetConnectTls("localhost", Port("tls")));
  ASSERT_GE(first, 0);
  // A second TLS connection is refused while the first is active.
  EXPECT_EQ(NetConnectTls("localhost", Port("tls")), kInvalidSocket);
  EXPECT_TRUE(ScreenShows("Conex\xE3o segura recusada: j\xE1 h\xE1 outra aberta"));
  EXPECT_TRUE(TlsActive());
  EXPECT_TRUE(NetSendLine(first, "sni"));
  EXPECT_EQ(FirstLine(first), "sni=localhost");
  // A plain connection beside it does not go through the link.
  Socket plain = Ask("send 10 0 close " + Hex("plain\n"));
  EXPECT_EQ(FirstLine(plain), "plain");
}

TEST_F(NetTest, BrokenHandshakesFailWithoutHanging) {
  TrustTestCertificate();
  // Two test servers whose handshakes fail.
  for (const char* port : {"garbage", "hsclose"}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(NetConnectTls("localhost", Port(port)), kInvalidSocket);
    EXPECT_FALSE(TlsActive());
  }
  // Nothing of a failed handshake stays behind.
  Socket s = Ask("sni", true);
  EXPECT_EQ(FirstLine(s), "sni=localhost");
}

TEST_F(NetTest, WithoutOpenSslOnlyTlsFails) {
  TrustTestCertificate();
  // Library names that do not exist: TLS fails, and the message names the missing libssl.
  TlsUseLibrariesForTesting("libssl-ausente.so.3", "libcrypto-ausente.so.3");
  EXPECT_EQ(NetConnectTls("localhost", Port("tls")), kInvalidSocket);
  // A second attempt fails the same way.
  EXPECT_EQ(NetConnectTls("localhost", Port("tls")), kInvalidSocket);
  EXPECT_TRUE(ScreenShows("Conex\xF5" "es seguras indispon\xEDveis: libssl-ausente.so.3 n\xE3o encontrada"));
  Socket plain = Ask("send 10 0 close " + Hex("plain\n"));
  EXPECT_EQ(FirstLine(plain), "plain");
  // With the real libraries named again, TLS works in the same process.
  TlsUseLibrariesForTesting("libssl.so.3", "libcrypto.so.3");
  Socket s = Ask("sni", true);
  EXPECT_EQ(FirstLine(s), "sni=localhost");
}

TEST_F(NetTest, AHandshakeRightAfterTheBackgroundPreparationUsesItsLibraries) {
  TrustTestCertificate();
  TlsPrepareInBackground();
  TlsPrepareInBackground();  // once per process: the second call starts nothing
  Socket s = Ask("sni", true);
  EXPECT_EQ(FirstLine(s), "sni=localhost");
}

TEST_F(NetTest, TlsLinesSlowAndHuge) {
  TrustTestCertificate();
  // Bytes 300 ms apart: every read waits for more network data.
  Socket s = Ask("send 1 300 close " + Hex("ab\r\nc"), true);
  ASSERT_GE(s, 0);
  LineReader reader = NewLineReader(s);
  EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{"ab", "c"}));
  Close(s);

  // 1100000 x's arrive as one kMaxLineLength piece and the rest, then "after".
  s = Ask("huge 1100000", true);
  ASSERT_GE(s, 0);
  reader = NewLineReader(s);
  EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{std::string(kMaxLineLength, 'x'),
                                                        std::string(1100000 - kMaxLineLength, 'x'), "after"}));
}

TEST_F(NetTest, ABrokenRecordEndsTheDataWithItsCode) {
  TrustTestCertificate();
  // Bytes that are not TLS after the handshake: the read ends, and the console shows SSL error
  // code 1.
  Socket s = Ask("raw " + Hex("lixo que n\xE3o \xE9 TLS\r\n"), true);
  ASSERT_GE(s, 0);
  LineReader reader = NewLineReader(s);
  EXPECT_FALSE(ReadLine(reader, 5));
  EXPECT_TRUE(ScreenShows("Erro SSL: 1"));
}

TEST_F(NetTest, TlsReadsKeepTheTimeLimit) {
  TrustTestCertificate();
  // "hold" sends "ab" and keeps the connection open without a line end.
  Socket s = Ask("send 1 0 hold " + Hex("ab"), true);
  ASSERT_GE(s, 0);
  LineReader reader = NewLineReader(s);
  EXPECT_FALSE(ReadLine(reader, 1));
  EXPECT_FALSE(ReadLine(reader, 1));
  // Both timed-out reads keep "ab" in partial rather than dropping it.
  EXPECT_EQ(reader.partial, "ab");
}

}  // namespace
}  // namespace tirel
