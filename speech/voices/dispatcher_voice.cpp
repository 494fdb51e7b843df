#include "speech/voices/dispatcher_voice.h"

#include <dlfcn.h>
#include <libspeechd.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "speech/voices/voice_choice.h"

namespace tirel::dispatcher_voice {
namespace {

#define TIREL_SPD_FUNCTIONS(X)                                                                              \
  X(spd_get_default_address) X(SPDConnectionAddress__free) X(spd_open2) X(spd_close) X(spd_say) X(spd_cancel) \
  X(spd_set_notification_on) X(spd_set_language) X(spd_set_synthesis_voice) X(spd_set_voice_rate)          \
  X(spd_set_voice_pitch)

struct Api {
#define TIREL_DECLARE(name) decltype(&::name) name = nullptr;
  TIREL_SPD_FUNCTIONS(TIREL_DECLARE)
#undef TIREL_DECLARE
};

const Api* Library() {
  static Api api;
  static int state = -1;
  if (state < 0) {
    void* lib = dlopen("libspeechd.so.2", RTLD_NOW | RTLD_LOCAL);
    bool ok = lib != nullptr;
#define TIREL_RESOLVE(name) ok = ok && (api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib, #name))) != nullptr;
    TIREL_SPD_FUNCTIONS(TIREL_RESOLVE)
#undef TIREL_RESOLVE
    state = ok ? 1 : 0;
  }
  return state == 1 ? &api : nullptr;
}

// Written by the library's thread (its notifications), read by ours: message ids only.
std::atomic<long long> begunThrough{-1}, finishedThrough{-1};

void Raise(std::atomic<long long>& mark, long long id) {
  long long seen = mark.load();
  while (seen < id && !mark.compare_exchange_weak(seen, id)) {
  }
}

void OnBegin(size_t id, size_t, SPDNotificationType) { Raise(begunThrough, static_cast<long long>(id)); }
void OnFinished(size_t id, size_t, SPDNotificationType) { Raise(finishedThrough, static_cast<long long>(id)); }

struct State {
  const Api* api = nullptr;
  SPDConnection* conn = nullptr;
  EngineHost host{};
  long long lastSent = -1, stoppedThrough = -1;
  bool lost = false;
  std::string error;
};

State s;

using Clock = std::chrono::steady_clock;

// Waits in real time (the service does not live in the headless front end's virtual time),
// pumping the console between short polls.
bool WaitFor(int fd, short events, Clock::time_point until) {
  for (;;) {
    pollfd p{fd, events, 0};
    if (poll(&p, 1, 20) > 0) return (p.revents & events) != 0;
    if (Clock::now() >= until) return false;
    if (s.host.pump) s.host.pump();
  }
}

int ConnectTo(const SPDConnectionAddress& address) {
  if (address.method == SPD_METHOD_UNIX_SOCKET) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (!address.unix_socket_name || std::strlen(address.unix_socket_name) >= sizeof a.sun_path) return -1;
    std::strcpy(a.sun_path, address.unix_socket_name);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
      close(fd);
      return -1;
    }
    return fd;
  }
  addrinfo hints{}, *found = nullptr;
  hints.ai_socktype = SOCK_STREAM;
  std::string port = std::to_string(address.inet_socket_port);
  if (!address.inet_socket_host || getaddrinfo(address.inet_socket_host, port.c_str(), &hints, &found) != 0) return -1;
  int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
  if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) != 0 && errno != EINPROGRESS) {
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  return fd;
}

// The library's own connection waits for the service without a limit, so a service that
// exists but does not answer would hang the program: the service is asked here first, with a
// limit on every wait for its answer. The voice list is read here too: the library reads it a
// byte at a time, over a second for the thirteen thousand voices espeak-ng's module offers.
class Asking {
 public:
  explicit Asking(const SPDConnectionAddress& address) : fd_(ConnectTo(address)) {}
  ~Asking() {
    if (fd_ < 0) return;
    static constexpr char kQuit[] = "QUIT\r\n";
    send(fd_, kQuit, sizeof kQuit - 1, MSG_NOSIGNAL);
    close(fd_);
  }
  // The reply's lines without their codes; nullopt when the service fails or keeps silent.
  std::optional<std::vector<std::string>> Ask(const std::string& command) {
    std::string line = command + "\r\n";
    if (fd_ < 0 || !WaitFor(fd_, POLLOUT, Limit()) ||
        send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
      return std::nullopt;
    std::vector<std::string> lines;
    size_t replyBytes = 0;
    for (;;) {
      size_t at = 0, nl;
      while ((nl = buffer_.find("\r\n", at)) != std::string::npos) {
        std::string_view l(buffer_.data() + at, nl - at);
        at = nl + 2;
        if (l.size() < 4 || l[0] != '2') return std::nullopt;
        if (l[3] == ' ') {
          buffer_.erase(0, at);
          return lines;
        }
        lines.emplace_back(l.substr(4));
      }
      buffer_.erase(0, at);
      char chunk[65536];
      ssize_t n = WaitFor(fd_, POLLIN, Limit()) ? recv(fd_, chunk, sizeof chunk, 0) : -1;
      // A reply past any voice list is a service gone wrong, not one to keep in memory.
      if (n <= 0 || (replyBytes += static_cast<size_t>(n)) > kMaxReply) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  static constexpr size_t kMaxReply = 64u << 20;
  static Clock::time_point Limit() { return Clock::now() + std::chrono::milliseconds(kAnswerLimitMs); }
  int fd_;
  std::string buffer_;
};

// Every voice of the service's default output module; nullopt when it does not answer.
std::optional<std::vector<VoiceEntry>> ServiceVoices(const SPDConnectionAddress& address) {
  Asking service(address);
  if (!service.Ask("SET SELF CLIENT_NAME tirel:voices:main")) return std::nullopt;
  auto lines = service.Ask("LIST SYNTHESIS_VOICES");
  if (!lines) return std::nullopt;
  std::vector<VoiceEntry> voices;
  for (const auto& l : *lines) {
    size_t tab = l.find('\t');
    if (tab == 0 || tab == std::string::npos) continue;
    size_t end = l.find('\t', tab + 1);
    voices.push_back({l.substr(0, tab), l.substr(tab + 1, end == std::string::npos ? end : end - tab - 1)});
  }
  return voices;
}

bool Fail(std::string why) {
  s.error = std::move(why);
  if (s.conn) s.api->spd_close(s.conn);
  s.conn = nullptr;
  return false;
}

bool ConnectionClosed() {
  pollfd p{s.conn->socket, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

bool VoiceStart(int voice, int speed, int pitch, const std::string& file, const EngineHost& host) {
  if (s.conn) VoiceClose();
  s.error.clear();
  s.host = host;
  s.lost = false;
  // Ids start again with each service; no connection, so no notifying thread, exists here.
  s.lastSent = s.stoppedThrough = -1;
  begunThrough = finishedThrough = -1;
  if (!file.empty()) {
    s.error = "o speech-dispatcher n\xE3o grava arquivos de som";
    return false;
  }
  s.api = Library();
  if (!s.api) {
    s.error = "a biblioteca do speech-dispatcher n\xE3o est\xE1 instalada";
    return false;
  }
  char* why = nullptr;
  SPDConnectionAddress* address = s.api->spd_get_default_address(&why);
  std::free(why);
  std::optional<std::vector<VoiceEntry>> all;
  if (address) all = ServiceVoices(*address);
  if (!all) {
    if (address) s.api->SPDConnectionAddress__free(address);
    s.error = "o speech-dispatcher n\xE3o est\xE1 respondendo";
    return false;
  }
  why = nullptr;
  s.conn = s.api->spd_open2("tirel", "main", nullptr, SPD_MODE_THREADED, address, 0, &why);
  s.api->SPDConnectionAddress__free(address);
  std::free(why);
  if (!s.conn) return Fail("o speech-dispatcher recusou a conex\xE3o");
  s.conn->callback_begin = OnBegin;
  s.conn->callback_end = OnFinished;
  s.conn->callback_cancel = OnFinished;
  for (SPDNotification n : {SPD_BEGIN, SPD_END, SPD_CANCEL})
    if (s.api->spd_set_notification_on(s.conn, n) != 0) return Fail("o speech-dispatcher n\xE3o avisa o fim da fala");

  std::vector<VoiceEntry> voices = VoicesByNumber(*all, true);
  if (voices.empty()) return Fail("o speech-dispatcher n\xE3o tem nenhuma voz");
  const VoiceEntry* chosen = VoiceNumbered(voices, voice);
  if (!chosen) {
    chosen = &voices.front();
    speed = 0;
  }
  if (!chosen->language.empty()) s.api->spd_set_language(s.conn, chosen->language.c_str());
  if (s.api->spd_set_synthesis_voice(s.conn, chosen->name.c_str()) != 0)
    return Fail("o speech-dispatcher recusou a voz " + FromSystemText(chosen->name));
  s.api->spd_set_voice_rate(s.conn, DispatcherScale(speed));
  s.api->spd_set_voice_pitch(s.conn, DispatcherScale(pitch));
  return true;
}

void VoiceSpeak(const std::string& text) {
  if (!s.conn || s.lost || TrimView(text).empty()) return;
  int id = s.api->spd_say(s.conn, SPD_TEXT, Cp1252ToUtf8(text).c_str());
  if (id < 0) {
    if (s.host.beep) s.host.beep();
    return;
  }
  s.lastSent = id;
}

bool VoiceIsSpeaking() {
  if (!s.conn || s.lost) return false;
  if (s.lastSent <= std::max(finishedThrough.load(), s.stoppedThrough)) return false;
  // A service that went away sends no end: without this the program would wait for ever.
  if (ConnectionClosed()) {
    s.lost = true;
    return false;
  }
  return true;
}

void VoiceStop() {
  if (!s.conn) return;
  if (!s.lost) s.api->spd_cancel(s.conn);
  s.stoppedThrough = s.lastSent;
}

void VoiceClose() {
  if (!s.conn) return;
  while (VoiceIsSpeaking() && !(s.host.keyWaiting && s.host.keyWaiting())) s.host.wait(300);
  VoiceStop();
  s.api->spd_close(s.conn);
  s.conn = nullptr;
}

bool VoiceLost() { return s.conn && s.lost; }

bool VoiceServiceBegun() { return s.lastSent >= 0 && begunThrough.load() >= s.lastSent; }

bool VoiceServiceQuiet() { return s.lastSent <= finishedThrough.load(); }

const std::string& VoiceLastError() { return s.error; }

}  // namespace tirel::dispatcher_voice
