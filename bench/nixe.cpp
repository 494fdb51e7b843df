// The Nixe programs: a chat exchange of nixe-chat against the local test server beside curl
// posting the same request, and each program's start-up to its first spoken word.
//   bench_nixe BIN_DIR [RUNS]
//
// Method. The programs write their trace (TIREL_TRACE) one flushed line per event; this process
// watches the file with inotify and stamps each line with the time it is woken for it. The trace
// has no clock of its own, and timing runs with and without the exchange would carry the noise
// of two whole runs.
// - An exchange runs from the "key {Enter}" that ends the question (the program has taken the
//   key) to the first "write" of the server's answer: the request built, the TLS connection,
//   the answer read and parsed, the console write. Headless front end and null audio, so the
//   cues and the speech cost nothing. The first question of a run also makes the program's TLS
//   context (OpenSSL itself is readied on a thread while the program starts, unless the
//   question comes before that is done); the second finds it ready. curl posts the very body and headers the server
//   recorded from the program; its time_total, which starts after curl's own start-up and
//   OpenSSL's initialisation, is the yardstick.
// - A streamed answer ([NIXE] FLUXO=S) runs from the Enter to the first sound of its first
//   sentence, against the same answer sent whole once it is all made (the server takes 3 s
//   either way): how much sooner the user hears the answer begin.
// - Start-up runs each program in the terminal front end on a pseudo-terminal, its waits in
//   real time as a user has them, from fork to the first sound handed to the (null) audio
//   device after the first text spoken: synthesis included, the sound card excluded. The user's
//   files exist already (a later start: the first one also asks for the key).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_home.h"
#include "bench/median.h"
#include "platform/clock.h"
#include "tests/net/test_server.h"

namespace {

using tirel::ClockRealMicros;

struct Stamped {
  double ms;  // since the program was started
  std::string line;
};

// Appended trace lines as they come, each with the time it was seen.
class TraceWatch {
 public:
  explicit TraceWatch(const std::string& path) : path_(path) {
    std::ofstream(path, std::ios::trunc).flush();
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) inotify_add_watch(fd_, path.c_str(), IN_MODIFY);
  }
  ~TraceWatch() {
    if (fd_ >= 0) close(fd_);
  }
  TraceWatch(const TraceWatch&) = delete;
  TraceWatch& operator=(const TraceWatch&) = delete;
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // After the descriptor was readable: takes the events and the new whole lines.
  void Take(int64_t startUs, std::vector<Stamped>& out) {
    char events[4096];
    while (read(fd_, events, sizeof events) > 0) {
    }
    const double ms = static_cast<double>(ClockRealMicros() - startUs) / 1000.0;
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string fresh((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t end = fresh.rfind('\n');
    if (end == std::string::npos) return;
    offset_ += end + 1;
    std::istringstream lines(fresh.substr(0, end + 1));
    for (std::string line; std::getline(lines, line);) out.push_back({ms, line});
  }

 private:
  std::string path_;
  int fd_ = -1;
  size_t offset_ = 0;
};

using Until = std::function<bool(const std::vector<Stamped>&)>;

// Runs the program with the extra environment, on a pseudo-terminal when asked, until it ends
// or `until` holds (then it is killed); gives its trace lines, stamped.
std::vector<Stamped> RunTraced(const std::string& program, const std::vector<std::string>& env, bool terminal,
                               const Until& until) {
  const std::string trace = std::string(getenv("HOME")) + "/trace";
  TraceWatch watch(trace);
  if (!watch.ok()) {
    std::perror("bench_nixe: inotify");
    std::exit(1);
  }
  int master = -1;
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  const int64_t start = ClockRealMicros();
  pid_t pid = terminal ? forkpty(&master, nullptr, nullptr, &size) : fork();
  if (pid == 0) {
    setenv("TIREL_TRACE", trace.c_str(), 1);
    if (!terminal) {  // "no more keys" at the end of each headless run
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 2);
    }
    for (const std::string& item : env) putenv(const_cast<char*>(item.c_str()));
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) {
    std::perror("bench_nixe: fork");
    std::exit(1);
  }
  std::vector<Stamped> lines;
  bool stopped = false;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    pollfd fds[2] = {{watch.fd(), POLLIN, 0}, {master, POLLIN, 0}};
    if (poll(fds, terminal ? 2 : 1, 10) <= 0) continue;
    if (fds[0].revents & POLLIN) watch.Take(start, lines);
    if (terminal && (fds[1].revents & (POLLIN | POLLHUP))) {
      char screen[4096];  // the terminal's output, drained so that the program never blocks on it
      [[maybe_unused]] const ssize_t n = read(master, screen, sizeof screen);
    }
    if (!stopped && until(lines)) {
      kill(pid, SIGKILL);
      stopped = true;
    }
  }
  watch.Take(start, lines);
  if (master >= 0) close(master);
  return lines;
}

const Stamped* Find(const std::vector<Stamped>& lines, size_t from, const std::string& prefix,
                    const std::string& containing = "") {
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].line.rfind(prefix, 0) == 0 && lines[i].line.find(containing) != std::string::npos)
      return &lines[i];
  return nullptr;
}

size_t IndexOf(const std::vector<Stamped>& lines, const Stamped* line) {
  return line ? static_cast<size_t>(line - lines.data()) : lines.size();
}

// The first sound after the first text spoken.
const Stamped* FirstSpoken(const std::vector<Stamped>& lines) {
  const Stamped* said = Find(lines, 0, "say\t");
  return said ? Find(lines, IndexOf(lines, said), "sound\t") : nullptr;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A curl configuration with the first question of the last run as the server recorded it: its headers (curl adds Host
// and Content-Length, the same values) and its body.
bool WriteCurlConfig(const std::string& served, const std::string& cert, uint16_t port, const std::string& out) {
  const std::string script =
      "import json, sys\n"
      "served, cert, port, out = sys.argv[1:]\n"
      "r = [json.loads(l) for l in open(served + '/requests.jsonl', encoding='utf-8')][-2]\n"
      "open(out + '.body', 'wb').write(r['body'].encode('latin-1'))\n"
      "q = lambda s: '\"' + s.replace('\\\\', '\\\\\\\\').replace('\"', '\\\\\"') + '\"'\n"
      "with open(out, 'w', encoding='utf-8') as f:\n"
      "    f.write('url = ' + q('https://localhost:%s/v1/chat/completions' % port) + '\\n')\n"
      "    f.write('cacert = ' + q(cert) + '\\nsilent\\noutput = \"/dev/null\"\\n')\n"
      "    f.write('data-binary = ' + q('@' + out + '.body') + '\\n')\n"
      "    for k, v in r['headers'].items():\n"
      "        if k not in ('host', 'content-length'):\n"
      "            f.write('header = ' + q(k + ': ' + v) + '\\n')\n";
  const std::string file = out + ".py";
  std::ofstream(file) << script;
  return Run(std::string(TIREL_PYTHON) + " '" + file + "' '" + served + "' '" + cert + "' " + std::to_string(port) +
             " '" + out + "'");
}

// curl's time_total in ms, and its wall time from start to end.
bool CurlOnce(const std::string& config, double& totalMs, double& wallMs) {
  const std::string out = config + ".out";
  const int64_t start = ClockRealMicros();
  if (!Run("curl -K '" + config + "' -w '%{time_total}' > '" + out + "'")) return false;
  wallMs = static_cast<double>(ClockRealMicros() - start) / 1000.0;
  std::ifstream in(out);
  double seconds = 0;
  if (!(in >> seconds)) return false;
  totalMs = seconds * 1000.0;
  return true;
}

// From the Enter after `from` to the first write of the answer that names `question`.
double EnterToAnswer(const std::vector<Stamped>& lines, size_t from, const std::string& question, size_t& next) {
  const Stamped* enter = Find(lines, from, "key\t{Enter}");
  const Stamped* shown = Find(lines, IndexOf(lines, enter), "write\tRecebi ", question);  // the server's answer
  if (!enter || !shown) {
    std::fprintf(stderr, "bench_nixe: no answer to \"%s\" on the screen after the Enter\n", question.c_str());
    std::exit(1);
  }
  next = IndexOf(lines, shown) + 1;
  return shown->ms - enter->ms;
}

void Exchange(const std::string& bin, const tirel::test::NetTestServer& server, const std::string& served, int runs) {
  // Two questions a run: the first exchange also makes the TLS context, which the second finds
  // ready. F6 leaves the conversation menu for the prompt.
  std::vector<double> firsts, seconds;
  for (int i = 0; i < runs; ++i) {
    auto lines = RunTraced(bin + "/nixe-chat",
                           {"TIREL_AUDIO=null", "TIREL_KEYS={Wait 100000}Ol\xC3\xA1, tudo bem?{Enter}{Wait 100000}{F6}"
                                                "{Wait 100000}E agora?{Enter}{Wait 100000}"},
                           false, [](const std::vector<Stamped>&) { return false; });
    size_t next = 0;
    firsts.push_back(EnterToAnswer(lines, 0, "tudo bem?", next));
    seconds.push_back(EnterToAnswer(lines, next, "E agora?", next));
  }
  const std::string config = std::string(getenv("HOME")) + "/curl.cfg";
  if (!WriteCurlConfig(served, server.cert(), server.port("tls"), config)) {
    std::fprintf(stderr, "bench_nixe: the recorded request could not be read\n");
    std::exit(1);
  }
  std::vector<double> curlTotal, curlWall;
  for (int i = 0; i < runs; ++i) {
    double total = 0, wall = 0;
    if (!CurlOnce(config, total, wall)) {
      std::printf("curl: not run (missing?)\n");
      return;
    }
    curlTotal.push_back(total);
    curlWall.push_back(wall);
  }
  const double first = Median(firsts), second = Median(seconds), theirs = Median(curlTotal);
  std::printf("curl, the program's request: median %.1f ms (%.1f ms with its process start)\n", theirs,
              Median(curlWall));
  std::printf("chat, Enter to the answer on the screen: first question median %.1f ms (ratio to curl %.2f), "
              "second %.1f ms (ratio %.2f); %d runs, target 1.5\n",
              first, first / theirs, second, second / theirs, runs);
}

void WriteTirelIni(const std::string& dir, const tirel::test::NetTestServer& server, bool streamed) {
  std::ofstream(dir + "/config/tirel/Tirel.ini")
      << "[TIREL]\r\nSSL_ARQUIVO_CA=" << server.cert() << "\r\n[NIXE]\r\nHOST=localhost\r\nPORTA="
      << server.port("tls") << "\r\n" << (streamed ? "FLUXO=S\r\n" : "");
}

// From the Enter to the first sound of the answer's first sentence (the menu says it with its
// line's label on the whole-reply path), and from its arrival (written) to that sound.
double EnterToFirstWord(const std::vector<Stamped>& lines, double& fromArrival) {
  const Stamped* enter = Find(lines, 0, "key\t{Enter}");
  const Stamped* written = Find(lines, IndexOf(lines, enter), "write\t", "Frase 1 ");
  const Stamped* said = Find(lines, IndexOf(lines, enter), "say\t", "Frase 1 ");
  const Stamped* sound = said ? Find(lines, IndexOf(lines, said), "sound\t") : nullptr;
  if (!enter || !written || !sound) {
    std::fprintf(stderr, "bench_nixe: the answer's first sentence was not spoken\n");
    std::exit(1);
  }
  fromArrival = sound->ms - written->ms;
  return sound->ms - enter->ms;
}

// A 20-sentence answer over 3 s: streamed a sentence every 150 ms, or whole after 3 s; the two
// paths alternate run by run.
void Streamed(const std::string& bin, const tirel::test::NetTestServer& server, const std::string& served, int runs) {
  std::string answer;
  for (int i = 1; i <= 20; ++i) answer += "Frase " + std::to_string(i) + " da resposta, dita aos poucos. ";
  std::ofstream(served + "/chat-answer") << answer;
  const std::string home = getenv("HOME");
  std::vector<double> streamed, whole, arrival;
  for (int i = 0; i < 2 * runs; ++i) {
    const bool stream = i % 2 == 0;
    std::ofstream(served + "/chat-mode") << (stream ? "fluxo-lento" : "lento");
    WriteTirelIni(home, server, stream);
    auto lines = RunTraced(bin + "/nixe-chat", {"TIREL_AUDIO=null", "TIREL_KEYS={Wait 100000}Oi{Enter}{Wait 100000}"},
                           false, [](const std::vector<Stamped>& l) {
                             const Stamped* said = Find(l, 0, "say\t", "Frase 1 ");
                             return said && Find(l, IndexOf(l, said), "sound\t");
                           });
    double fromArrival = 0;
    (stream ? streamed : whole).push_back(EnterToFirstWord(lines, fromArrival));
    if (stream) arrival.push_back(fromArrival);
  }
  std::remove((served + "/chat-answer").c_str());
  std::remove((served + "/chat-mode").c_str());
  WriteTirelIni(home, server, false);
  const double ours = Median(streamed), theirs = Median(whole);
  std::printf("chat, Enter to the first spoken word of an answer sent over 3 s: streamed median %.1f ms, whole reply "
              "%.1f ms (ratio %.3f); streamed, the first sentence written to its first sound: median %.1f ms "
              "(target 100 ms); %d runs each\n",
              ours, theirs, ours / theirs, Median(arrival), runs);
}

void StartUp(const std::string& bin, int runs) {
  const char* programs[] = {"nixe", "nixe-chat", "nixe-tpf"};
  for (const char* name : programs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
      auto lines = RunTraced(bin + "/" + name, {"TIREL_AUDIO=null", "TIREL_FRONTEND=terminal", "TERM=xterm"}, true,
                             [](const std::vector<Stamped>& l) { return FirstSpoken(l) != nullptr; });
      const Stamped* spoken = FirstSpoken(lines);
      if (!spoken) {
        std::fprintf(stderr, "bench_nixe: %s spoke nothing\n", name);
        std::exit(1);
      }
      times.push_back(spoken->ms);
    }
    const double median = Median(times);
    std::printf("start-up of %-9s to its first spoken word: median %.1f ms of %d (target 150 ms, ratio %.2f)\n", name,
                median, runs, median / 150.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_nixe BIN_DIR [RUNS]\n");
    return 2;
  }
  const std::string bin = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  BenchHome home;
  // SSL_CERT_FILE makes OpenSSL parse that whole bundle; users seldom set it. The user's own
  // key and model would change the exchange measured.
  for (const char* name : {"XDG_DATA_HOME", "NIXE_PROGRAMAS", "TIREL_KEYS_FILE", "TIREL_SCREEN", "TIREL_RELOGIO",
                           "SSL_CERT_FILE", "OPENAI_API_KEY", "NIXE_MODELO"})
    unsetenv(name);
  tirel::test::NetTestServer server;
  if (!server.ok()) {
    std::fprintf(stderr, "bench_nixe: the test server did not start\n");
    return 1;
  }
  // The server records every request in its directory, next to its certificate.
  const std::string served = server.cert().substr(0, server.cert().rfind('/'));
  std::filesystem::create_directories(home.dir() + "/config/tirel");
  WriteTirelIni(home.dir(), server, false);
  std::ofstream(home.dir() + "/nixe.key") << "sk-bench\r\n";
  chmod((home.dir() + "/nixe.key").c_str(), 0600);
  // The first start makes the user's files; the runs measured are later ones.
  RunTraced(bin + "/nixe-chat", {"TIREL_AUDIO=null"}, false, [](const std::vector<Stamped>&) { return false; });
  if (ReadFile(home.dir() + "/nixe.dir").empty()) {
    std::fprintf(stderr, "bench_nixe: the first start did not record its directory\n");
    return 1;
  }
  Exchange(bin, server, served, runs);
  Streamed(bin, server, served, runs);
  StartUp(bin, runs);
  return 0;
}
