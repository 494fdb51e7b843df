// The TLS link: one process-wide TLS client connection over a socket, through OpenSSL 3
// opened at run time on first use. The server's certificate is verified against the system's
// trust store (and "TIREL" "SSL_ARQUIVO_CA") and must name the host, unless "TIREL"
// "SSL_ACEITAR_QUALQUER_CERTIFICADO" says yes.
#pragma once
#include <cstddef>
#include <string>

namespace tirel {

constexpr const char* kTlsCaFileKey = "SSL_ARQUIVO_CA";
constexpr const char* kTlsAcceptAnyKey = "SSL_ACEITAR_QUALQUER_CERTIFICADO";

// One TLS connection at a time: false, and the active link untouched, while one is active.
// A refused certificate writes its reason on the console.
bool TlsHandshake(int socket, const std::string& host);
bool TlsActive();
int TlsSocket();
// Bytes read (> 0); 0 or less when the connection has ended. Each 100 ms wait for more network
// data takes one from *waitBudget (nullptr: no bound); kTlsTimedOut when it would go below 0.
constexpr int kTlsTimedOut = -2;
int TlsRead(void* buffer, int size, int* waitBudget);
// Bytes written, or -1.
int TlsWrite(const void* bytes, int length);
bool TlsPending();
void TlsShutdown();
// Whether libssl.so.3 and libcrypto.so.3 could be opened (opens them on the first call).
bool TlsLibraryAvailable();
// Opens and initialises OpenSSL on a thread of its own (once per process), so that the first
// handshake of a script that is going to make one finds it ready instead of spending ~7 ms on
// it after the user has pressed Enter. The first use waits for it when it is still at work.
void TlsPrepareInBackground();
// Other library files to open from now on (the next handshake tries them).
void TlsUseLibrariesForTesting(const char* ssl, const char* crypto);

}  // namespace tirel
