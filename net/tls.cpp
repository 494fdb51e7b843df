#include "net/tls.h"

#include <dlfcn.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "console/config.h"
#include "console/console.h"
#include "net/socket.h"
#include "platform/text.h"

namespace tirel {
namespace {

// OpenSSL is opened when the first TLS connection is made: a program that never speaks HTTPS
// never loads it, and a machine without it loses TLS and nothing else.
struct OpenSsl {
  decltype(&::TLS_method) TLS_method = nullptr;
  decltype(&::SSL_CTX_new) SSL_CTX_new = nullptr;
  decltype(&::SSL_CTX_free) SSL_CTX_free = nullptr;
  decltype(&::SSL_CTX_set_options) SSL_CTX_set_options = nullptr;
  decltype(&::SSL_CTX_set_verify) SSL_CTX_set_verify = nullptr;
  decltype(&::SSL_CTX_set_default_verify_paths) SSL_CTX_set_default_verify_paths = nullptr;
  decltype(&::SSL_CTX_set_default_verify_dir) SSL_CTX_set_default_verify_dir = nullptr;
  decltype(&::X509_get_default_cert_dir) X509_get_default_cert_dir = nullptr;
  decltype(&::SSL_CTX_load_verify_locations) SSL_CTX_load_verify_locations = nullptr;
  decltype(&::SSL_new) SSL_new = nullptr;
  decltype(&::SSL_free) SSL_free = nullptr;
  decltype(&::SSL_ctrl) SSL_ctrl = nullptr;
  decltype(&::SSL_set1_host) SSL_set1_host = nullptr;
  decltype(&::SSL_get0_param) SSL_get0_param = nullptr;
  decltype(&::SSL_connect) SSL_connect = nullptr;
  decltype(&::SSL_read) SSL_read = nullptr;
  decltype(&::SSL_write) SSL_write = nullptr;
  decltype(&::SSL_get_error) SSL_get_error = nullptr;
  decltype(&::SSL_pending) SSL_pending = nullptr;
  decltype(&::SSL_shutdown) SSL_shutdown = nullptr;
  decltype(&::SSL_get_verify_result) SSL_get_verify_result = nullptr;
  decltype(&::ERR_clear_error) ERR_clear_error = nullptr;
  decltype(&::X509_VERIFY_PARAM_set1_ip_asc) X509_VERIFY_PARAM_set1_ip_asc = nullptr;
  decltype(&::OPENSSL_init_ssl) OPENSSL_init_ssl = nullptr;
  decltype(&::SSL_set_bio) SSL_set_bio = nullptr;
  decltype(&::BIO_s_socket) BIO_s_socket = nullptr;
  decltype(&::BIO_get_new_index) BIO_get_new_index = nullptr;
  decltype(&::BIO_meth_new) BIO_meth_new = nullptr;
  decltype(&::BIO_meth_get_read) BIO_meth_get_read = nullptr;
  decltype(&::BIO_meth_get_ctrl) BIO_meth_get_ctrl = nullptr;
  decltype(&::BIO_meth_get_create) BIO_meth_get_create = nullptr;
  decltype(&::BIO_meth_get_destroy) BIO_meth_get_destroy = nullptr;
  decltype(&::BIO_meth_set_read) BIO_meth_set_read = nullptr;
  decltype(&::BIO_meth_set_write) BIO_meth_set_write = nullptr;
  decltype(&::BIO_meth_set_ctrl) BIO_meth_set_ctrl = nullptr;
  decltype(&::BIO_meth_set_create) BIO_meth_set_create = nullptr;
  decltype(&::BIO_meth_set_destroy) BIO_meth_set_destroy = nullptr;
  decltype(&::BIO_new) BIO_new = nullptr;
  decltype(&::BIO_ctrl) BIO_ctrl = nullptr;
  decltype(&::BIO_set_flags) BIO_set_flags = nullptr;
  decltype(&::BIO_clear_flags) BIO_clear_flags = nullptr;
  decltype(&::SSL_CTX_get_cert_store) SSL_CTX_get_cert_store = nullptr;
  decltype(&::X509_STORE_set_get_issuer) X509_STORE_set_get_issuer = nullptr;
  decltype(&::X509_STORE_CTX_get1_issuer) X509_STORE_CTX_get1_issuer = nullptr;
  decltype(&::X509_STORE_CTX_get0_store) X509_STORE_CTX_get0_store = nullptr;
  decltype(&::X509_STORE_load_file) X509_STORE_load_file = nullptr;
};

struct Link {
  SSL_CTX* context = nullptr;
  SSL* connection = nullptr;
  int socket = -1;
  bool active = false;
  bool verify = true;
  std::string contextSettings;
  // The bundle SSL_CERT_FILE names, not yet read: read when the hashed directory lacks an issuer.
  std::string unreadBundle;
};

constexpr int kRetryMs = 100;
// A server that accepts the connection and then never answers the handshake.
constexpr int kHandshakeTimeoutSeconds = 30;

OpenSsl ssl;
Link link;
std::string g_sslName = "libssl.so.3", g_cryptoName = "libcrypto.so.3";
int g_loadState = -1;  // -1 not tried, 0 missing, 1 loaded
bool g_missingReported = false;

template <typename F>
bool Resolve(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

// Load runs on the preparing thread as well as on the main one.
std::mutex g_loadMutex;

bool LoadLocked() {
  if (g_loadState >= 0) return g_loadState == 1;
  g_loadState = 0;
  void* crypto = dlopen(g_cryptoName.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* lib = crypto ? dlopen(g_sslName.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!lib) return false;
  bool ok = Resolve(lib, "TLS_method", ssl.TLS_method) && Resolve(lib, "SSL_CTX_new", ssl.SSL_CTX_new) &&
            Resolve(lib, "SSL_CTX_free", ssl.SSL_CTX_free) &&
            Resolve(lib, "SSL_CTX_set_options", ssl.SSL_CTX_set_options) &&
            Resolve(lib, "SSL_CTX_set_verify", ssl.SSL_CTX_set_verify) &&
            Resolve(lib, "SSL_CTX_set_default_verify_paths", ssl.SSL_CTX_set_default_verify_paths) &&
            Resolve(lib, "SSL_CTX_set_default_verify_dir", ssl.SSL_CTX_set_default_verify_dir) &&
            Resolve(crypto, "X509_get_default_cert_dir", ssl.X509_get_default_cert_dir) &&
            Resolve(lib, "SSL_CTX_load_verify_locations", ssl.SSL_CTX_load_verify_locations) &&
            Resolve(lib, "SSL_new", ssl.SSL_new) && Resolve(lib, "SSL_free", ssl.SSL_free) &&
            Resolve(lib, "SSL_ctrl", ssl.SSL_ctrl) &&
            Resolve(lib, "SSL_set1_host", ssl.SSL_set1_host) &&
            Resolve(lib, "SSL_get0_param", ssl.SSL_get0_param) &&
            Resolve(lib, "SSL_connect", ssl.SSL_connect) && Resolve(lib, "SSL_read", ssl.SSL_read) &&
            Resolve(lib, "SSL_write", ssl.SSL_write) && Resolve(lib, "SSL_get_error", ssl.SSL_get_error) &&
            Resolve(lib, "SSL_pending", ssl.SSL_pending) && Resolve(lib, "SSL_shutdown", ssl.SSL_shutdown) &&
            Resolve(lib, "SSL_get_verify_result", ssl.SSL_get_verify_result) &&
            Resolve(crypto, "ERR_clear_error", ssl.ERR_clear_error) &&
            Resolve(crypto, "X509_VERIFY_PARAM_set1_ip_asc", ssl.X509_VERIFY_PARAM_set1_ip_asc) &&
            Resolve(lib, "OPENSSL_init_ssl", ssl.OPENSSL_init_ssl) && Resolve(lib, "SSL_set_bio", ssl.SSL_set_bio) &&
            Resolve(crypto, "BIO_s_socket", ssl.BIO_s_socket) &&
            Resolve(crypto, "BIO_get_new_index", ssl.BIO_get_new_index) &&
            Resolve(crypto, "BIO_meth_new", ssl.BIO_meth_new) &&
            Resolve(crypto, "BIO_meth_get_read", ssl.BIO_meth_get_read) &&
            Resolve(crypto, "BIO_meth_get_ctrl", ssl.BIO_meth_get_ctrl) &&
            Resolve(crypto, "BIO_meth_get_create", ssl.BIO_meth_get_create) &&
            Resolve(crypto, "BIO_meth_get_destroy", ssl.BIO_meth_get_destroy) &&
            Resolve(crypto, "BIO_meth_set_read", ssl.BIO_meth_set_read) &&
            Resolve(crypto, "BIO_meth_set_write", ssl.BIO_meth_set_write) &&
            Resolve(crypto, "BIO_meth_set_ctrl", ssl.BIO_meth_set_ctrl) &&
            Resolve(crypto, "BIO_meth_set_create", ssl.BIO_meth_set_create) &&
            Resolve(crypto, "BIO_meth_set_destroy", ssl.BIO_meth_set_destroy) &&
            Resolve(crypto, "BIO_new", ssl.BIO_new) && Resolve(crypto, "BIO_ctrl", ssl.BIO_ctrl) &&
            Resolve(crypto, "BIO_set_flags", ssl.BIO_set_flags) &&
            Resolve(crypto, "BIO_clear_flags", ssl.BIO_clear_flags) &&
            Resolve(lib, "SSL_CTX_get_cert_store", ssl.SSL_CTX_get_cert_store) &&
            Resolve(crypto, "X509_STORE_set_get_issuer", ssl.X509_STORE_set_get_issuer) &&
            Resolve(crypto, "X509_STORE_CTX_get1_issuer", ssl.X509_STORE_CTX_get1_issuer) &&
            Resolve(crypto, "X509_STORE_CTX_get0_store", ssl.X509_STORE_CTX_get0_store) &&
            Resolve(crypto, "X509_STORE_load_file", ssl.X509_STORE_load_file) &&
            // Without a clean-up of its own at exit: the preparing thread may still be inside
            // OpenSSL when the process ends, and the library torn down under it crashes.
            ssl.OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
  g_loadState = ok ? 1 : 0;
  return ok;
}

bool Load() {
  std::lock_guard<std::mutex> lock(g_loadMutex);
  return LoadLocked();
}

// The preparing thread; joined at exit, before the names it reads are gone.
// TIREL_PREPARO_TLS=segura (tests) stops it where an exit hurts most, its first context made
// and not yet freed, until the process ends; the script starts only once it is there. So an
// exit that tears the library down under the thread does so every time, not by chance.
struct Preparer {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  bool stopped = false, ending = false;

  void Stop() {
    std::unique_lock<std::mutex> lock(mutex);
    stopped = true;
    changed.notify_all();
    changed.wait(lock, [this] { return ending; });
  }
  void WaitUntilStopped() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return stopped; });
  }
  ~Preparer() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ending = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
  }
} g_preparer;

bool PreparerHeld() {
  const char* hold = std::getenv("TIREL_PREPARO_TLS");
  return hold && std::string_view(hold) == "segura";
}

// OpenSSL's socket BIO writes with write(): a peer that has gone would end the process with
// SIGPIPE. Its writes go through send() with MSG_NOSIGNAL instead, which costs nothing per call,
// where changing the signal's disposition around every read and write cost two system calls.
int SendNoSignal(BIO* bio, const char* data, int length) {
  int fd = -1;
  ssl.BIO_ctrl(bio, BIO_C_GET_FD, 0, &fd);
  ssize_t n;
  do {
    n = send(fd, data, static_cast<size_t>(std::max(length, 0)), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  ssl.BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ssl.BIO_set_flags(bio, BIO_FLAGS_WRITE | BIO_FLAGS_SHOULD_RETRY);
  return static_cast<int>(n);
}

// The socket BIO with only its write replaced; made once per process.
BIO_METHOD* QuietSocketMethod() {
  static BIO_METHOD* method = nullptr;
  if (method) return method;
  const BIO_METHOD* socket = ssl.BIO_s_socket();
  BIO_METHOD* m = ssl.BIO_meth_new(ssl.BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                   "tirel socket");
  if (!m || ssl.BIO_meth_set_read(m, ssl.BIO_meth_get_read(socket)) != 1 ||
      ssl.BIO_meth_set_write(m, SendNoSignal) != 1 || ssl.BIO_meth_set_ctrl(m, ssl.BIO_meth_get_ctrl(socket)) != 1 ||
      ssl.BIO_meth_set_create(m, ssl.BIO_meth_get_create(socket)) != 1 ||
      ssl.BIO_meth_set_destroy(m, ssl.BIO_meth_get_destroy(socket)) != 1)
    return nullptr;  // the half-made method is kept: it cannot be freed through what we resolved
  return method = m;
}

// The connection reads and writes the socket through the quiet BIO; the socket stays ours.
bool AttachSocket(SSL* connection, int socket) {
  BIO_METHOD* method = QuietSocketMethod();
  BIO* bio = method ? ssl.BIO_new(method) : nullptr;
  if (!bio) return false;
  ssl.BIO_ctrl(bio, BIO_C_SET_FD, BIO_NOCLOSE, &socket);
  ssl.SSL_set_bio(connection, bio, bio);
  return true;
}

bool YesSetting(const std::string& value) {
  std::string v = Trim(value);
  return !v.empty() && (v[0] == 'S' || v[0] == 's');
}

// A name OpenSSL gives a certificate in a hashed directory: 8 hexadecimal digits, "." and a number.
bool IsHashLinkName(const std::string& name) {
  if (name.size() < 10 || name[8] != '.') return false;
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  return std::all_of(name.begin(), name.begin() + 8, hex) && std::all_of(name.begin() + 9, name.end(), digit);
}

bool HasHashLinks(const std::string& directories) {
  std::error_code ec;
  for (size_t start = 0; start <= directories.size();) {
    size_t end = std::min(directories.find(':', start), directories.size());
    for (std::filesystem::directory_iterator it(directories.substr(start, end - start), ec), last; !ec && it != last;
         it.increment(ec))
      if (IsHashLinkName(it->path().filename().string())) return true;
    start = end + 1;
  }
  return false;
}

// An issuer the store does not hold yet may be in the bundle still unread: it is read then, once.
int FindIssuer(X509** issuer, X509_STORE_CTX* context, X509* certificate) {
  const int found = ssl.X509_STORE_CTX_get1_issuer(issuer, context, certificate);
  if (found != 0 || link.unreadBundle.empty()) return found;
  const std::string bundle = std::exchange(link.unreadBundle, std::string());
  if (ssl.X509_STORE_load_file(ssl.X509_STORE_CTX_get0_store(context), bundle.c_str()) != 1) return found;
  return ssl.X509_STORE_CTX_get1_issuer(issuer, context, certificate);
}

// The system's authorities. A hashed directory is read a certificate at a time, when a chain
// asks for it; a bundle file is parsed whole, 20 to 30 ms before the first handshake. So with a
// hashed directory a bundle the user names (SSL_CERT_FILE) is read only when a chain needs an
// issuer the directory lacks; without one, OpenSSL's defaults load the bundle at once.
void TrustSystemAuthorities(SSL_CTX* context) {
  const char* dirs = std::getenv("SSL_CERT_DIR");
  if (!HasHashLinks(dirs ? dirs : ssl.X509_get_default_cert_dir())) {
    ssl.SSL_CTX_set_default_verify_paths(context);
    return;
  }
  ssl.SSL_CTX_set_default_verify_dir(context);
  const char* bundle = std::getenv("SSL_CERT_FILE");
  link.unreadBundle = bundle ? bundle : "";
  if (!link.unreadBundle.empty()) ssl.X509_STORE_set_get_issuer(ssl.SSL_CTX_get_cert_store(context), FindIssuer);
}

// Making a context costs milliseconds (tens with the bundle): it is kept for the
// process and made again only when the settings it was made with change.
bool PrepareContext() {
  const std::string caFile = Trim(IniRead("TIREL", kTlsCaFileKey));
  const bool verify = !YesSetting(IniRead("TIREL", kTlsAcceptAnyKey));
  const std::string settings = (verify ? "S" : "N") + caFile;
  if (link.context && settings == link.contextSettings) return true;
  if (link.context) ssl.SSL_CTX_free(link.context);
  link.context = ssl.SSL_CTX_new(ssl.TLS_method());
  if (!link.context) return false;
  link.contextSettings = settings;
  link.verify = verify;
  link.unreadBundle.clear();
  // Many servers close without a TLS goodbye: that is the end of the data, not an error.
  ssl.SSL_CTX_set_options(link.context, SSL_OP_IGNORE_UNEXPECTED_EOF);
  if (!verify) return true;
  ssl.SSL_CTX_set_verify(link.context, SSL_VERIFY_PEER, nullptr);
  TrustSystemAuthorities(link.context);
  // Unreadable, it adds nothing: only the system's authorities are trusted.
  if (!caFile.empty() &&
      ssl.SSL_CTX_load_verify_locations(link.context, NativePath(caFile).c_str(), nullptr) != 1)
    ConsoleStreamWriteLine("Arquivo de certificados n\xE3o p\xF4" "de ser lido: " + caFile);
  return true;
}

bool IsIpLiteral(const std::string& host) {
  unsigned char address[16];
  return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

struct VerifyReason {
  long code;
  const char* text;
};
constexpr VerifyReason kVerifyReasons[] = {
    {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, "certificado autoassinado"},
    {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, "autoridade desconhecida na cadeia"},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, "emissor desconhecido"},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT, "emissor desconhecido"},
    {X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE, "emissor desconhecido"},
    {X509_V_ERR_CERT_HAS_EXPIRED, "certificado vencido"},
    {X509_V_ERR_CERT_NOT_YET_VALID, "certificado ainda n\xE3o v\xE1lido"},
    {X509_V_ERR_CERT_REVOKED, "certificado revogado"},
    {X509_V_ERR_HOSTNAME_MISMATCH, "o certificado \xE9 de outro servidor"},
    {X509_V_ERR_IP_ADDRESS_MISMATCH, "o certificado \xE9 de outro endere\xE7o"},
    {X509_V_ERR_CERT_SIGNATURE_FAILURE, "assinatura inv\xE1lida"},
    {X509_V_ERR_INVALID_CA, "autoridade inv\xE1lida"},
};

void ReportRefusedCertificate(long code) {
  std::string reason = "erro de verifica\xE7\xE3o " + std::to_string(code);
  for (const auto& r : kVerifyReasons)
    if (r.code == code) reason = r.text;
  ConsoleStreamWriteLine("Certificado do servidor recusado: " + reason);
}

void SetHandshakeTimeout(int socket, int seconds) {
  timeval tv = {seconds, 0};
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void FreeConnection() {
  if (link.connection) ssl.SSL_free(link.connection);
  link.connection = nullptr;
}

}  // namespace

bool TlsLibraryAvailable() { return Load(); }

void TlsPrepareInBackground() {
  if (g_preparer.thread.joinable()) return;
  const bool held = PreparerHeld();
  g_preparer.thread = std::thread([held] {
    SSL_CTX* context = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_loadMutex);
      // The first context of a process initialises the library and loads its providers; later
      // ones cost a tenth of that.
      if (LoadLocked()) context = ssl.SSL_CTX_new(ssl.TLS_method());
    }
    if (held) {
      g_preparer.Stop();
      // Resumed as the process ends: a library already torn down here is what crashed at random.
      if (context && ssl.OPENSSL_init_ssl(0, nullptr) != 1) {
        std::fputs("tirel: OpenSSL desmontado com o preparo em curso\n", stderr);
        std::abort();
      }
    }
    if (context) ssl.SSL_CTX_free(context);
  });
  if (held) g_preparer.WaitUntilStopped();
}

void TlsUseLibrariesForTesting(const char* sslName, const char* cryptoName) {
  std::lock_guard<std::mutex> lock(g_loadMutex);
  g_sslName = sslName;
  g_cryptoName = cryptoName;
  g_loadState = -1;
  g_missingReported = false;
}

bool TlsActive() { return link.active; }
int TlsSocket() { return link.active ? link.socket : -1; }

bool TlsHandshake(int socket, const std::string& host) {
  if (!Load()) {
    if (!g_missingReported)
      ConsoleStreamWriteLine("Conex\xF5" "es seguras indispon\xEDveis: " + g_sslName + " n\xE3o encontrada");
    g_missingReported = true;
    return false;
  }
  if (link.active || !PrepareContext()) return false;
  FreeConnection();
  link.connection = ssl.SSL_new(link.context);
  if (!link.connection || !AttachSocket(link.connection, socket)) return false;
  bool ipLiteral = IsIpLiteral(host);
  // An address is no server name (RFC 6066); it is checked against the certificate's addresses.
  if (!ipLiteral)
    ssl.SSL_ctrl(link.connection, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(host.c_str()));
  if (link.verify) {
    bool named = ipLiteral ? ssl.X509_VERIFY_PARAM_set1_ip_asc(ssl.SSL_get0_param(link.connection), host.c_str()) == 1
                           : ssl.SSL_set1_host(link.connection, host.c_str()) == 1;
    if (!named) return false;
  }
  SetHandshakeTimeout(socket, kHandshakeTimeoutSeconds);
  int result;
  ssl.ERR_clear_error();
  result = ssl.SSL_connect(link.connection);
  SetHandshakeTimeout(socket, 0);
  if (result <= 0) {
    long verifyResult = ssl.SSL_get_verify_result(link.connection);
    if (link.verify && verifyResult != X509_V_OK) ReportRefusedCertificate(verifyResult);
    FreeConnection();
    return false;
  }
  // From here on a read that needs more of a record waits pumping instead of blocking.
  fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK);
  link.socket = socket;
  link.active = true;
  return true;
}

int TlsRead(void* buffer, int size, int* waitBudget) {
  if (!link.active) return -1;
  while (true) {
    ssl.ERR_clear_error();
    const int n = ssl.SSL_read(link.connection, buffer, size);
    const int e = ssl.SSL_get_error(link.connection, n);
    switch (e) {
      case SSL_ERROR_NONE:
        return n;
      // OpenSSL may have to write to go on reading (a key update): wait for that too, rather
      // than take a passing condition for the end of the connection.
      case SSL_ERROR_WANT_READ:
      case SSL_ERROR_WANT_WRITE:
        if (waitBudget && --*waitBudget < 0) return kTlsTimedOut;
        NetWaitSocket(link.socket, e == SSL_ERROR_WANT_WRITE, kRetryMs);
        continue;
      case SSL_ERROR_SYSCALL:
      case SSL_ERROR_ZERO_RETURN:
        return -1;
      default:
        ConsoleStreamWriteLine("Erro SSL: " + std::to_string(e));
        return -1;
    }
  }
}

int TlsWrite(const void* bytes, int length) {
  if (!link.active) return -1;
  while (true) {
    ssl.ERR_clear_error();
    const int n = ssl.SSL_write(link.connection, bytes, length);
    const int e = ssl.SSL_get_error(link.connection, n);
    if (e == SSL_ERROR_NONE) return n;
    if (e != SSL_ERROR_WANT_WRITE && e != SSL_ERROR_WANT_READ) return -1;
    NetWaitSocket(link.socket, e == SSL_ERROR_WANT_WRITE, kRetryMs);
  }
}

bool TlsPending() { return link.active && ssl.SSL_pending(link.connection) > 0; }

void TlsShutdown() {
  if (link.connection && link.active) {
    ssl.ERR_clear_error();
    ssl.SSL_shutdown(link.connection);
  }
  FreeConnection();
  link.socket = -1;
  link.active = false;
}

}  // namespace tirel
