// TRAZDAREDE: an HTTP or HTTPS download into a file, resumed behind the end of a partial file.
#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/speech.h"
#include "interpreter/commands.h"
#include "interpreter/http_text.h"
#include "interpreter/script_files.h"
#include "interpreter/values.h"
#include "net/socket.h"
#include "platform/text.h"

namespace tirel {
namespace {

constexpr int kMaxRedirects = 10;
constexpr size_t kBlockSize = 4096;
constexpr uint8_t kEnter = 13, kEsc = 27, kSpace = ' ';
// A head this large is no HTTP head but a peer sending without end.
constexpr size_t kMaxHeadBytes = kMaxLineLength;

// The download's own bounds, in section "TIREL". A download always has a limit on silence,
// since no script is waiting on purpose behind it. The cap on a body without a length keeps
// an endless one from filling the disk; its default, 1 GB, is about where the original loop
// stopped such a body (999 999 999 bytes), far above a page and hours of a radio stream.
constexpr const char* kSilenceKey = "LIMITE_RESPOSTA_DOWNLOAD";
constexpr int kDefaultSilenceSeconds = 120;
constexpr int kMaxSilenceSeconds = 86400;
constexpr const char* kOpenCapKey = "LIMITE_DOWNLOAD_KB";
constexpr int kDefaultOpenCapKb = 1 << 20;

// Closed on every path out of a download.
class Connection {
 public:
  explicit Connection(Socket socket) : socket_(socket) {}
  ~Connection() { NetCloseSocket(socket_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Socket socket() const { return socket_; }

 private:
  Socket socket_;
};

struct Request {
  std::string file, agent, cookie;
  bool beep = false;
  int silenceSeconds = kDefaultSilenceSeconds;
  int openCapKb = kDefaultOpenCapKb;
};

struct Progress {
  int64_t written = 0;  // the file's size now
  std::optional<int64_t> length;
  int64_t resumed = 0;
};

// Why a body stopped short of its end.
enum class Stop { None, ConnectionEnded, LastChunk, Silent, ByUser, BadChunk, TooLarge };

// The answer's head, read up to its empty line.
struct Head {
  int status = 0;
  std::string statusLine;
  std::optional<std::string> location;
  std::string contentType;
  std::optional<int64_t> length;
  std::optional<ContentRange> range;
  bool chunked = false;
};

enum class Result { Done, Failed, Redirect };

std::string RequestText(const Url& url, const Request& request, std::optional<uint64_t> resumeFrom) {
  const bool defaultPort = url.port == (url.tls ? 443 : 80);
  std::string text = "GET " + url.path + " HTTP/1.1\r\n";
  text += "User-Agent: " + request.agent + "\r\n";
  text += "Accept: */*\r\nAccept-Encoding: identity\r\n";
  text += "Host: " + url.host + (defaultPort ? "" : ":" + std::to_string(url.port)) + "\r\n";
  text += "Connection: Close\r\n";
  if (resumeFrom) text += "Range: bytes=" + std::to_string(*resumeFrom) + "-\r\n";
  if (!request.cookie.empty()) text += "Cookie: " + request.cookie + "\r\n";
  return text + "\r\n";
}

std::optional<Head> ReadHead(LineReader& reader, int silenceSeconds) {
  Head head;
  auto statusLine = ReadLine(reader, silenceSeconds);
  if (!statusLine) return std::nullopt;
  size_t headBytes = statusLine->size();
  auto status = StatusCode(*statusLine);
  if (!status) return std::nullopt;
  head.status = *status;
  head.statusLine = *statusLine;
  while (true) {
    auto line = ReadLine(reader, silenceSeconds);
    // A connection that ends inside the head gave no usable answer.
    if (!line || (headBytes += line->size()) > kMaxHeadBytes) return std::nullopt;
    if (line->empty()) {
      // Chunks carry their own lengths; a Content-Length beside them means nothing.
      if (head.chunked) head.length.reset();
      return head;
    }
    HeaderLine header = ParseHeaderLine(*line);
    switch (header.kind) {
      case HeaderKind::Location: head.location = header.value; break;
      case HeaderKind::ContentType: head.contentType = header.value; break;
      case HeaderKind::ContentLength: head.length = ParseContentLength(header.value); break;
      case HeaderKind::ContentRange: head.range = ParseContentRange(header.value); break;
      case HeaderKind::TransferEncoding: head.chunked = AsciiUpper(header.value).find("CHUNKED") != std::string::npos; break;
      case HeaderKind::Other: break;
    }
  }
}

// The status decides before the file is touched: an error page never replaces a partial file.
Result CheckStatus(const Head& head, std::optional<uint64_t> resumeFrom) {
  switch (head.status) {
    case 200:
      return Result::Done;
    case 206:
      // Appending a piece that starts elsewhere would corrupt the file.
      if (head.range && head.range->first && resumeFrom && static_cast<uint64_t>(*head.range->first) != *resumeFrom) {
        WriteLineAndSpeak("Erro http206: o servidor retomou em outra posi\xE7\xE3o.");
        return Result::Failed;
      }
      return Result::Done;
    case 400:
      WriteLineAndSpeak("Erro http400:Requisi\xE7\xE3o http n\xE3o foi bem formulada.");
      return Result::Failed;
    case 404:
      WriteLineAndSpeak("Erro http404: P\xE1gina n\xE3o encontrada.");
      return Result::Failed;
    default: {
      const std::string reason = StatusReason(head.statusLine);
      WriteLineAndSpeak("Erro http" + std::to_string(head.status) + (reason.empty() ? "." : ": " + reason));
      return Result::Failed;
    }
  }
}

// A 416 to our Range: the file already holds the whole resource, unless the server says the
// resource has another size.
bool AlreadyComplete(const Head& head, std::optional<uint64_t> resumeFrom) {
  if (head.status != 416 || !resumeFrom) return false;
  return !head.range || !head.range->total || static_cast<uint64_t>(*head.range->total) == *resumeFrom;
}

bool CannotOpen(const std::string& file) {
  WriteLineAndSpeak("Erro na abertura do arquivo " + file);
  return false;
}

// The body's bytes as the server meant them: as they arrive, or taken out of their chunks (an
// HTTP/1.1 server may send a body of unknown length so).
class Body {
 public:
  // cap: the most bytes a body without a length may bring (nothing: no cap).
  Body(LineReader& reader, bool chunked, int silenceSeconds, std::optional<int64_t> cap)
      : reader_(reader), chunked_(chunked), silenceSeconds_(silenceSeconds), cap_(cap) {}

  // Up to want bytes into block; fewer only where the body ends or stops (see stop()).
  void Receive(size_t want, std::vector<char>& block) {
    block.clear();
    while (block.size() < want && stop_ == Stop::None) {
      if (chunked_ && chunkLeft_ == 0 && !NextChunk()) return;
      size_t take = want - block.size();
      if (chunked_) take = static_cast<size_t>(std::min<uint64_t>(take, chunkLeft_));
      const size_t got = Take(take, block);
      if (got == 0) {
        stop_ = StopFromReader();
        return;
      }
      if (chunked_) chunkLeft_ -= got;
      received_ += static_cast<int64_t>(got);
      // One byte past the cap tells a body of exactly the cap from a longer one.
      if (cap_ && received_ > *cap_) stop_ = Stop::TooLarge;
    }
  }

  // A chunked body must end with its last, empty chunk; a plain one ends with the connection.
  bool EndedWell() const { return stop_ == (chunked_ ? Stop::LastChunk : Stop::ConnectionEnded); }
  Stop stop() const { return stop_; }

 private:
  Stop StopFromReader() const {
    switch (reader_.lastEnd) {
      case ReadEnd::TimedOut: return Stop::Silent;
      case ReadEnd::Stopped: return Stop::ByUser;
      default: return Stop::ConnectionEnded;
    }
  }

  // Up to want bytes from the connection (at least one unless it has ended).
  size_t Take(size_t want, std::vector<char>& block) {
    if (reader_.position >= reader_.filled) {
      auto byte = ReadByte(reader_, silenceSeconds_);
      if (!byte) return 0;
      block.push_back(static_cast<char>(*byte));
      return 1;
    }
    const size_t take = std::min(want, reader_.filled - reader_.position);
    const auto* from = reinterpret_cast<const char*>(reader_.buffer.data()) + reader_.position;
    block.insert(block.end(), from, from + take);
    reader_.position += take;
    return take;
  }

  bool NextChunk() {
    // The line end behind the previous chunk's data.
    if (started_ && !SizeLineEnd()) return false;
    started_ = true;
    auto line = ReadLine(reader_, silenceSeconds_);
    if (!line) return Halt(StopFromReader());
    auto size = ParseChunkSize(*line);
    if (!size) return Halt(Stop::BadChunk);
    if (*size == 0) {
      while (auto trailer = ReadLine(reader_, silenceSeconds_))
        if (trailer->empty()) break;
      return Halt(Stop::LastChunk);
    }
    chunkLeft_ = *size;
    return true;
  }

  bool SizeLineEnd() {
    auto line = ReadLine(reader_, silenceSeconds_);
    if (!line) return Halt(StopFromReader());
    return line->empty() || Halt(Stop::BadChunk);
  }

  bool Halt(Stop why) {
    stop_ = why;
    return false;
  }

  LineReader& reader_;
  const bool chunked_;
  const int silenceSeconds_;
  const std::optional<int64_t> cap_;
  uint64_t chunkLeft_ = 0;
  int64_t received_ = 0;
  bool started_ = false;
  Stop stop_ = Stop::None;
};

std::string SecondsText(int seconds) {
  return std::to_string(seconds) + (seconds == 1 ? " segundo" : " segundos");
}

// What the user hears when a body stopped short; the user's own stop was said already.
std::string IncompleteText(Stop stop, const Request& request) {
  switch (stop) {
    case Stop::ByUser:
      return {};
    case Stop::Silent:
      return "Download incompleto: o servidor ficou " + SecondsText(request.silenceSeconds) + " sem enviar nada.";
    case Stop::BadChunk:
      return "Download incompleto: o servidor mandou um tamanho de bloco inv\xE1lido.";
    case Stop::TooLarge:
      return "Download cancelado: a resposta sem tamanho passou de " + std::to_string(request.openCapKb) +
             " KB.";
    default:
      return "Download incompleto: a conex\xE3o terminou antes do fim do arquivo.";
  }
}

bool SayIncomplete(Stop stop, const Request& request) {
  const std::string text = IncompleteText(stop, request);
  if (!text.empty()) WriteLineAndSpeak(text);
  return false;
}

// A page without a length that is no audio: its lines, each ended by CR LF (a line ends at LF,
// a CR before it dropped, the last line also without one), then one more empty line.
bool SaveTextPage(Body& body, const Request& request, Progress& progress) {
  const std::string& file = request.file;
  // It cannot be resumed: whole or not at all.
  StagedScriptFile out(file, ".baixando");
  if (!out) return CannotOpen(file);
  std::string text;
  std::vector<char> block;
  bool lineOpen = false, pendingCr = false, ok = true;
  auto flush = [&] {
    ok = ok && std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
    progress.written += static_cast<int64_t>(text.size());
    text.clear();
  };
  do {
    body.Receive(kBlockSize, block);
    for (char c : block) {
      if (pendingCr && c != '\n') text += '\r';
      pendingCr = c == '\r';
      lineOpen = c != '\n';
      if (c == '\n') text += "\r\n";
      else if (c != '\r') text += c;
    }
    flush();
  } while (!block.empty() && body.stop() == Stop::None);
  if (!body.EndedWell()) return SayIncomplete(body.stop(), request);
  text = lineOpen ? "\r\n\r\n" : "\r\n";
  flush();
  if (ok && out.Finish()) return true;
  WriteLineAndSpeak("Erro na grava\xE7\xE3o do arquivo " + file);
  return false;
}

// Enter speaks the progress, Space turns the beep on or off, Esc asks whether to stop;
// true when the user chose to stop.
bool HandleKey(Request& request, const Progress& progress) {
  if (!ConsoleKeyWaiting()) return false;
  const uint8_t key = ConsoleReadKey();
  if (key == 0) {
    ConsoleReadKey();
    return false;
  }
  if (key == kEnter) {
    for (const std::string& text : ProgressTexts(progress.written, progress.length, progress.resumed, request.file))
      Speak(text);
  } else if (key == kSpace) {
    request.beep = !request.beep;
  } else if (key == kEsc) {
    WriteLineAndSpeak("Deseja parar o download?");
    const uint8_t answer = ReadKeyEcho();
    if (answer == 0) ConsoleReadKey();
    ConsoleStreamWriteLine(answer >= ' ' ? std::string(1, static_cast<char>(answer)) : std::string());
    if (answer == 'S' || answer == 's') {
      WriteLineAndSpeak("O download foi interrompido.");
      return true;
    }
  }
  return false;
}

// The body into the file: all of a known length, or everything up to the end of the
// connection when the length is open. A short body is a failure, never a success.
bool ReceiveBody(Body& body, std::FILE* out, Request& request, Progress& progress) {
  const int64_t start = progress.written;
  auto ended = [&] { return (!progress.length && body.EndedWell()) || SayIncomplete(body.stop(), request); };
  std::vector<char> block;
  block.reserve(kBlockSize);
  while (true) {
    const int64_t received = progress.written - start;
    if (progress.length && received >= *progress.length) return true;
    const size_t want = progress.length ? static_cast<size_t>(std::min<int64_t>(kBlockSize, *progress.length - received))
                                        : kBlockSize;
    body.Receive(want, block);
    if (body.stop() == Stop::TooLarge) return ended();
    if (block.empty()) return ended();
    if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) {
      WriteLineAndSpeak("Erro na grava\xE7\xE3o do arquivo " + request.file);
      return false;
    }
    progress.written += static_cast<int64_t>(block.size());
    if (block.size() < want) return ended();
    if (request.beep) ShortBeep();
    if (HandleKey(request, progress)) return false;
  }
}

Result HeadFailed(ReadEnd end, const Request& request) {
  if (end == ReadEnd::TimedOut)
    WriteLineAndSpeak("O servidor n\xE3o respondeu em " + SecondsText(request.silenceSeconds) + ".");
  else if (end != ReadEnd::Stopped)
    WriteLineAndSpeak("Resposta inv\xE1lida do servidor");
  return Result::Failed;
}

// Appended behind a resumed file, or over the file when its length is known: what arrived
// stays for a later resume.
bool SaveResumableBody(Body& body, Request& request, Progress& progress, bool resuming) {
  ScriptFile out = resuming ? ScriptFile(std::fopen(NativePath(request.file).c_str(), "ab"))
                            : CreateScriptFile(request.file);
  if (!out) return CannotOpen(request.file);
  const bool complete = ReceiveBody(body, out.get(), request, progress);
  const bool closed = CloseScriptFile(out);
  return complete && closed;
}

// A body without a length cannot be resumed: it takes the file's place only when whole.
bool SaveOpenBody(Body& body, Request& request, Progress& progress) {
  StagedScriptFile out(request.file, ".baixando");
  if (!out) return CannotOpen(request.file);
  return ReceiveBody(body, out.get(), request, progress) && out.Finish();
}

Result Fetch(const Url& url, Request& request, std::string& location) {
  if (IsScriptDirectory(request.file)) {
    CannotOpen(request.file);
    return Result::Failed;
  }
  const std::optional<uint64_t> existing = ScriptPathExists(request.file) ? ScriptFileSize(request.file) : std::nullopt;
  Connection connection(url.tls ? NetConnectTls(url.host, url.port) : NetConnect(url.host, url.port));
  if (connection.socket() < 0) {
    WriteLineAndSpeak("Erro de conexao");
    return Result::Failed;
  }
  if (!NetSendText(connection.socket(), RequestText(url, request, existing))) return Result::Failed;
  Progress progress;
  LineReader reader = NewLineReader(connection.socket());
  // The keys work while the server keeps the download waiting too.
  reader.stopWaiting = [&] { return HandleKey(request, progress); };
  const std::optional<Head> head = ReadHead(reader, request.silenceSeconds);
  if (!head) return HeadFailed(reader.lastEnd, request);
  if (head->location) {
    location = *head->location;
    return Result::Redirect;
  }
  if (AlreadyComplete(*head, existing)) return Result::Done;
  if (CheckStatus(*head, existing) == Result::Failed) return Result::Failed;

  const bool resuming = head->status == 206 && existing;
  progress.length = head->length;
  progress.resumed = resuming ? static_cast<int64_t>(*existing) : 0;
  progress.written = progress.resumed;
  const std::optional<int64_t> cap =
      head->length ? std::nullopt : std::optional<int64_t>(int64_t{request.openCapKb} * 1024);
  Body body(reader, head->chunked, request.silenceSeconds, cap);
  bool saved;
  if (!head->length && !resuming && !AsciiUpper(head->contentType).starts_with("AUDIO")) {
    saved = SaveTextPage(body, request, progress);
  } else {
    if (resuming) WriteLineAndSpeak("Retomando download");
    saved = head->length || resuming ? SaveResumableBody(body, request, progress, resuming)
                                     : SaveOpenBody(body, request, progress);
  }
  return saved ? Result::Done : Result::Failed;
}

bool Download(const std::string& address, Request& request) {
  if (address.empty() || request.file.empty()) return false;
  NetStart();
  request.silenceSeconds = NetSetting(kSilenceKey, kDefaultSilenceSeconds, 1, kMaxSilenceSeconds);
  request.openCapKb = NetSetting(kOpenCapKey, kDefaultOpenCapKb, 1, INT_MAX);
  std::string current = address;
  for (int redirects = 0;; ++redirects) {
    const std::optional<Url> url = ParseUrl(current);
    if (!url) {
      WriteLineAndSpeak("Endere\xE7o inv\xE1lido: " + current);
      return false;
    }
    std::string location;
    const Result result = Fetch(*url, request, location);
    if (result != Result::Redirect) return result == Result::Done;
    if (redirects == kMaxRedirects) {
      WriteLineAndSpeak("Redirecionamentos demais");
      return false;
    }
    current = ResolveLocation(current, location);
  }
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

bool CommandTrazDaRede(const std::string& arguments) {
  std::string rest = arguments;
  std::string address, mode;
  Request request;
  int slot = -1;
  if (!ParseValue(rest, address) || !ParseValue(rest, request.file) || !ParseValue(rest, mode) ||
      !ParseValue(rest, request.agent) || !ParseValue(rest, request.cookie) || !ParseTarget(rest, slot) ||
      !rest.empty())
    return false;
  const std::string beep = Trim(mode);
  if (beep != "0" && beep != "1") return false;
  request.beep = beep == "1";
  // A line break would end the header early and let the value write headers of its own.
  bool ok = false;
  if (HasLineBreak(request.agent) || HasLineBreak(request.cookie))
    WriteLineAndSpeak("Cabe\xE7""alho inv\xE1lido");
  else
    ok = Download(address, request);
  VariableText(slot) = ok ? "0" : "1";
  return true;
}

}  // namespace tirel
