// Braille: a full 80 × 25 screen of Portuguese text translated into display cells, beside a Python
// port of the same translation run by Debian's python3; and what mirroring costs kodal while it
// scrolls 5,000 lines, with a display (brltty's tt driver on a pseudo-terminal of ours) and without.
//   bench_braille KODAL [RUNS] [SCREENS]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_home.h"
#include "bench/median.h"
#include "console/braille_text.h"
#include "platform/text.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kColumns = 80;
constexpr int kLines = 5000;

// Mixed on purpose: capitals, words in capitals, numbers with points and commas, ordinals,
// fractions and math signs after a backquote, symbols, accented letters, and a bracket before a
// digit that closes only on the next row (the flag carried from row to row).
constexpr const char* kScreen[] = {
    "RELATÓRIO MENSAL DA ASSOCIAÇÃO DE CEGOS — São Paulo, 3 de março de 2024",
    "Página 1/12   Seção § 4º   Versão 2.05   Código: AB-1234   Tiragem: 1.500",
    "Receita total: R$ 1.234.567,89 (um milhão e pouco) em 12 meses; média 8,5%.",
    "A 1ª reunião e o 2º encontro: 3a. e 4o. etapas, 10as. e 21os. turmas.",
    "Atenção: o ÚLTIMO prazo é 31/12; a MAIORIA já votou (87,3% dos sócios).",
    "Fórmula: `3/4 de 120 `x 2 `/ 5 `= 36; raiz `(2 `+ 3`) e (5 + 7) `. 2.",
    "Lista (1 item aberto que só fecha na linha seguinte: itens 2, 3 e 4",
    "ainda da lista 5) e depois [6 marcadores] e [7] fechados, (8) também.",
    "Preços: café € 2,50; pão ½ dúzia; ¼ de bolo; 2² = 4 e 10³ = mil; 0,5‰.",
    "Citação: «Ninguém é tão cego quanto quem não quer ver», disse Dona Conceição.",
    "Aspas “duplas”, ‘simples’ e \"retas\"; reticências… e travessão – curto.",
    "Horário: 8h30 às 17h45, intervalo de 1h15; telefone (11) 3456-7890.",
    "Endereço: Rua José de Alencar, nº 1.500, apto. 42-B, CEP 01.310-100.",
    "Índice de acessibilidade: 95,7 pontos / 100; meta para 2025: 98,0.",
    "Voo às 6:45 para Brasília; portão B12, assento 23C (janela) e 12.05.",
    "Ação, coração, pêssego, água, avó, avô, lâmpada, ônibus, útil, açúcar, pães.",
    "ÀS VEZES A PRESSA É INIMIGA DA PERFEIÇÃO; Devagar Se Vai Ao Longe.",
    "Notas: 7,5 + 8,25 = 15,75; média 7,875, arredondada para 7,9 (sete e nove).",
    "Símbolos: # * ? _ @ & + = < > | ~ ^ ° ª º • † ¶ ¬ ¡ ¿ ß æ œ × ÷ \\ ¹ ¾",
    "Placar 3 x 1; 50% de desconto em 2/3 dos itens; 1.000.000 de acessos.",
    "EMENTA: Lei nº 13.146/2015 (Estatuto da Pessoa com Deficiência), art. 3º.",
    "Saldo: -1.250,00; juros de 2,5% a.m.; IOF 0,38%; total R$ 1.281,25.",
    "E-mail: contato@associacao.org.br   Página: associacao.org.br/braille?p=2",
    "Pressione F1 para ajuda, ESC para sair; 25 linhas × 80 colunas, [3 (4) 5].",
    "Fim do relatório. Próxima edição: 1º de abril de 2024 às 10h; até lá!",
};

[[noreturn]] void Fail(const std::string& message);

std::vector<std::string> ScreenRows() {
  std::vector<std::string> rows;
  for (const char* utf8 : kScreen) {
    std::string row = tirel::Utf8ToCp1252(utf8);
    if (row.size() > static_cast<size_t>(kColumns)) Fail("a row of the screen is wider than 80: " + std::string(utf8));
    row.resize(kColumns, ' ');  // a console row: padded with blanks to the last column
    rows.push_back(row);
  }
  return rows;
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// In a child: runs the program, or ends with status 127.
[[noreturn]] void Exec(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// In a child: nothing to read, output dropped, errors to a file.
void QuietStreams(const std::string& errors) {
  int null = open("/dev/null", O_RDWR);
  int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(null, 0);
  dup2(null, 1);
  dup2(err, 2);
}

// A program's standard output, failing the benchmark when it does not end with status 0.
std::string Output(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) Fail("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    Exec(argv);
  }
  close(out[1]);
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(argv[0] + " " + argv[1] + " failed");
  return text;
}

// --- 1. A screen translated ---

std::string Hex(const std::vector<uint8_t>& cells) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t c : cells) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Two screens in a row, so the flag carried from a screen's last row to the next screen's first
// is compared too.
void CheckSameCells(const std::vector<std::string>& rows, const std::vector<std::string>& port) {
  const int screens = 2;
  std::vector<std::string> python = Lines(Output({port[0], port[1], "--cells", port[2], std::to_string(screens)}));
  tirel::BrailleTranslateReset();
  size_t k = 0;
  for (int s = 0; s < screens; ++s)
    for (const auto& row : rows) {
      std::string ours = Hex(tirel::BrailleRowCells(row, kColumns));
      if (k >= python.size() || python[k] != ours)
        Fail("the Python port's cells differ from the translation's on screen " + std::to_string(s + 1) + ", row " +
             std::to_string(k % rows.size() + 1) + " \"" + tirel::Cp1252ToUtf8(row) + "\":\n  C++    " + ours +
             "\n  Python " + (k < python.size() ? python[k] : "(none)"));
      ++k;
    }
  if (python.size() != k) Fail("the Python port wrote more rows than the translation");
}

volatile unsigned g_sink = 0;  // keeps the cells from being optimised away

double TranslationMicros(const std::vector<std::string>& rows, int screens) {
  tirel::BrailleTranslateReset();
  unsigned sum = 0;
  auto start = Clock::now();
  for (int s = 0; s < screens; ++s)
    for (const auto& row : rows) sum += tirel::BrailleRowCells(row, kColumns)[static_cast<size_t>(s % kColumns)];
  double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  g_sink = g_sink + sum;
  return us / screens;
}

// --- 2. Mirroring while kodal scrolls ---

// brltty's BrlAPI server on 127.0.0.1:NN listens on TCP port 4101 + NN.
int ApiPort(int number) { return 4101 + number; }

bool Listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool yes = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return yes;
}

int FreeNumber(int besides) {
  for (int n = 40 + static_cast<int>(getpid() % 50); n < 1000; ++n)
    if (n != besides && !Listening(ApiPort(n))) return n;
  Fail("no free port for brltty's server");
}

std::string FindBrltty() {
  std::string path = getenv("PATH") ? getenv("PATH") : "";
  path += ":/usr/sbin:/sbin:/usr/bin";
  std::istringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/brltty").c_str(), X_OK) == 0) return dir + "/brltty";
  return "";
}

pid_t g_brltty = 0;

void StopBrltty() {
  if (g_brltty <= 0) return;
  kill(-g_brltty, SIGTERM);
  waitpid(g_brltty, nullptr, 0);
  g_brltty = 0;
}

[[noreturn]] void Fail(const std::string& message) {
  StopBrltty();
  std::fprintf(stderr, "bench_braille: %s\n", message.c_str());
  std::exit(1);
}

// The display's terminal: a pseudo-terminal whose master is read and dropped all the time, so
// the tt driver's drawing never fills it and brltty never blocks.
class DisplayTerminal {
 public:
  DisplayTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) Fail("no pseudo-terminal");
    slave_ = ptsname(master_);
    drain_ = std::jthread([fd = master_, drawn = &drawn_](std::stop_token stop) {
      char buffer[4096];
      while (!stop.stop_requested()) {
        pollfd p{fd, POLLIN, 0};
        // Until brltty opens the slave, and after it closes it, the master reports a hang-up.
        if (poll(&p, 1, 50) <= 0) continue;
        if (read(fd, buffer, sizeof buffer) > 0)
          drawn->store(true);
        else
          usleep(50000);
      }
    });
  }
  // brltty's driver has drawn on the display: it is ready for clients.
  bool drawn() const { return drawn_.load(); }
  ~DisplayTerminal() {
    drain_.request_stop();
    drain_.join();
    close(master_);
  }
  const std::string& slave() const { return slave_; }

 private:
  int master_ = -1;
  std::string slave_;
  std::atomic<bool> drawn_{false};
  std::jthread drain_;
};

void StartBrltty(const std::string& brltty, const DisplayTerminal& terminal, int number, const std::string& dir) {
  const std::string& slave = terminal.slave();
  const std::string host = "127.0.0.1:" + std::to_string(number);
  std::vector<std::string> argv = {brltty, "-n", "-e", "-q", "-b", "tt", "-d", slave, "-B", "term=xterm", "-s", "no",
                                   "-x", "no", "-A", "auth=none,host=" + host, "-f", "/dev/null", "-W", dir, "-U", dir,
                                   "-P", dir + "/pid"};
  const std::string log = dir + "/brltty.log";
  g_brltty = fork();
  if (g_brltty == 0) {
    setsid();
    QuietStreams(log);
    Exec(argv);
  }
  for (auto deadline = Clock::now() + std::chrono::seconds(15); Clock::now() < deadline;) {
    // Listening comes first; clients get the display once the driver has drawn.
    if (Listening(ApiPort(number)) && terminal.drawn()) return;
    if (waitpid(g_brltty, nullptr, WNOHANG) == g_brltty) {
      g_brltty = 0;
      break;
    }
    usleep(20000);
  }
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  Fail("brltty did not start its BrlAPI server on " + host + ":\n" + text.str());
}

// Wall milliseconds of one run of the script, which must end well.
double RunKodal(const std::string& kodal, const std::string& script, const std::string& apiHost,
                const std::string& errors, const std::string& trace = "") {
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("BRLAPI_HOST", apiHost.c_str(), 1);
    if (!trace.empty()) setenv("TIREL_TRACE", trace.c_str(), 1);
    QuietStreams(errors);
    Exec({kodal, script});
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail("kodal failed (status " + std::to_string(status) + "), BRLAPI_HOST=" + apiHost + "; see " + errors);
  return ms;
}

// The rest of the first trace line that starts with `prefix`.
std::optional<std::string> TraceDetail(const std::string& trace, const std::string& prefix) {
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  return std::nullopt;
}

// A figure printed as 0.000 means something measured nothing.
void NotZero(double figure, const char* what) {
  if (std::fabs(figure) < 0.0005) Fail(std::string(what) + " is 0.000: the benchmark is broken");
}

void Mirroring(const std::string& kodal, const std::string& dir, int runs) {
  const std::string brltty = FindBrltty();
  if (brltty.empty()) {
    std::printf("brltty is not installed: the cost of mirroring is skipped\n");
    return;
  }
  const std::string script = dir + "/rolagem.kod";
  Write(script, tirel::Utf8ToCp1252("repete i " + std::to_string(kLines) +
                                    "\nescreve mudo \"Linha \" i \": o 1º relatório de 2024 tem 12,5% a MAIS; "
                                    "veja a seção § 3.\"\nfim repete\ntermina mudo\n"));
  const std::string errors = dir + "/kodal-errors.txt";
  DisplayTerminal terminal;
  const int display = FreeNumber(-1);
  const int nobody = FreeNumber(display);
  StartBrltty(brltty, terminal, display, dir);
  const std::string withHost = "127.0.0.1:" + std::to_string(display);
  const std::string withoutHost = "127.0.0.1:" + std::to_string(nobody);

  // Once, traced: the run with the display really mirrored, the other did not.
  const std::string trace = dir + "/trace.txt", traceWithout = dir + "/trace-without.txt";
  RunKodal(kodal, script, withHost, errors, trace);
  const std::optional<std::string> cells = TraceDetail(trace, "braille\taberto ");
  if (!cells) Fail("kodal did not open the display on " + withHost + "; see " + trace);
  RunKodal(kodal, script, withoutHost, errors, traceWithout);
  if (TraceDetail(traceWithout, "braille\taberto ")) Fail("kodal found a display on " + withoutHost);

  std::vector<double> with, without;
  for (int i = 0; i < runs; ++i) {
    with.push_back(RunKodal(kodal, script, withHost, errors));
    without.push_back(RunKodal(kodal, script, withoutHost, errors));
  }
  StopBrltty();
  const double withMs = Median(with), withoutMs = Median(without);
  const double perLineUs = (withMs - withoutMs) * 1000.0 / kLines;
  std::printf("kodal writing %d lines with ESCREVE MUDO, headless, TIREL_AUDIO=null (wall time, median of %d runs "
              "each, in turn):\n",
              kLines, runs);
  std::printf("  with a display (brltty tt, %s cells) %12.3f ms\n", cells->c_str(), withMs);
  std::printf("  without a display                  %12.3f ms\n", withoutMs);
  std::printf("  mirroring costs %.3f us per line (%.3f us per line in all without a display)\n", perLineUs,
              withoutMs * 1000.0 / kLines);
  NotZero(withMs, "the run with a display");
  NotZero(withoutMs, "the run without a display");
  NotZero(perLineUs, "the cost of mirroring");
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes, the mirroring runs are long
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_braille KODAL [RUNS] [SCREENS]\n");
    return 2;
  }
  const std::string kodal = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const int screens = argc > 3 ? std::max(1, std::atoi(argv[3])) : 500;
  BenchHome home;
  setenv("TIREL_AUDIO", "null", 1);
  const std::string dir = home.dir();

  const std::vector<std::string> rows = ScreenRows();
  std::string screenFile;
  for (const auto& row : rows) screenFile += row + "\n";
  Write(dir + "/tela.txt", screenFile);
  const std::vector<std::string> port = {TIREL_BENCH_PYTHON, TIREL_BRAILLE_PORT, dir + "/tela.txt"};
  CheckSameCells(rows, port);

  TranslationMicros(rows, screens);  // warms the caches
  std::vector<double> ours, python;
  for (int i = 0; i < runs; ++i) {
    ours.push_back(TranslationMicros(rows, screens));
    python.push_back(std::atof(Output({port[0], port[1], port[2], std::to_string(screens)}).c_str()));
  }
  const double oursUs = Median(ours), pythonUs = Median(python);
  std::printf("an 80 x 25 screen into display cells, BrailleRowCells for each row (median of %d runs of %d screens, "
              "in turn; the same cells checked):\n",
              runs, screens);
  std::printf("  C++                     %10.3f us per screen (target far under 1000 us)\n", oursUs);
  std::printf("  %s port  %10.3f us per screen, python / C++ %.1f\n", TIREL_BENCH_PYTHON, pythonUs,
              pythonUs / oursUs);
  NotZero(oursUs, "the C++ figure");
  NotZero(pythonUs, "the Python figure");

  Mirroring(kodal, dir, runs);
  return 0;
}
