// TRAZDAREDE against the local test server: a file of N MB downloaded over TLS by a Kodal
// script, beside curl fetching the same into a file; both processes timed from their start.
//   bench_download KODAL [MEGABYTES]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_home.h"
#include "tests/net/test_server.h"

namespace {

// Runs the shell command and gives its wall time in seconds on the steady clock, so the process's
// start-up counts; a nonzero result from std::system ends the benchmark with status 1 rather than
// timing a failed run.
double Seconds(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "bench_download: failed: %s\n", command.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_download KODAL [MEGABYTES]\n");
    return 2;
  }
  const std::string kodal = argv[1];
  // MEGABYTES defaults to 20; atoi gives 0 for text that is not a number, and the URL then asks
  // for 0 bytes.
  const size_t megabytes = argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : 20;
  BenchHome home;
  // Set before either child starts, so the Kodal process inherits null audio.
  setenv("TIREL_AUDIO", "null", 1);
  tirel::test::NetTestServer server;
  if (!server.ok()) {
    std::fprintf(stderr, "bench_download: the test server did not start\n");
    return 1;
  }
  std::filesystem::create_directories(home.dir() + "/config/tirel");
  // The Kodal run takes the server's certificate as its CA from this Tirel.ini under the benchmark
  // home; its lines end in CRLF.
  std::ofstream(home.dir() + "/config/tirel/Tirel.ini") << "[TIREL]\r\nSSL_ARQUIVO_CA=" << server.cert() << "\r\n";
  // megabytes << 20 turns megabytes into bytes: 20 gives /file/20971520.
  const std::string url =
      "https://localhost:" + std::to_string(server.port("tls")) + "/file/" + std::to_string(megabytes << 20);
  const std::string script = home.dir() + "/baixa.kod", kodalFile = home.dir() + "/kodal.bin",
                    curlFile = home.dir() + "/curl.bin";
  // The file's size, checked below, tells whether the download succeeded.
  std::ofstream(script) << "trazdarede \"" << url << "\" \"" << kodalFile << "\" \"0\" \"bench\" \"\" v\n"
                        << "termina mudo\n";

  // Kodal runs first and its standard output is discarded; each program runs once, with no repeats
  // or medians.
  const double kodalSeconds = Seconds("'" + kodal + "' '" + script + "' > /dev/null");
  // curl gets the same certificate through --cacert and writes to its own file.
  const double curlSeconds =
      Seconds("curl -s --cacert '" + server.cert() + "' -o '" + curlFile + "' '" + url + "'");
  const auto kodalSize = std::filesystem::file_size(kodalFile), curlSize = std::filesystem::file_size(curlFile);
  // Both files must hold exactly megabytes << 20 bytes; otherwise the run ends with status 1 and
  // no timing is printed.
  if (kodalSize != curlSize || kodalSize != megabytes << 20) {
    std::fprintf(stderr, "bench_download: sizes differ: kodal %zu, curl %zu\n", static_cast<size_t>(kodalSize),
                 static_cast<size_t>(curlSize));
    return 1;
  }
  // Rates are megabytes over seconds; the last figure is Kodal's time over curl's, so 2.0 s
  // against 0.5 s prints 4.00x.
  std::printf("%zu MB file over TLS: TRAZDAREDE %.3f s (%.1f MB/s), curl %.3f s (%.1f MB/s); %.2fx curl's time\n",
              megabytes, kodalSeconds, static_cast<double>(megabytes) / kodalSeconds, curlSeconds,
              static_cast<double>(megabytes) / curlSeconds, kodalSeconds / curlSeconds);
  return 0;
}
