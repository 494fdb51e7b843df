// A network connection on a channel: ESCREVE sends a line (CR LF) or the bare text, LÊ reads a
// line through the connection's line reader, FECHA closes the connection.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "interpreter/channels.h"
#include "net/socket.h"

namespace tirel {

// The status of a read that gave up waiting: the peer sent nothing for the read's limit.
constexpr int kNoAnswer = 2;

class NetChannel final : public ChannelStream {
 public:
  explicit NetChannel(Socket socket);
  ~NetChannel() override;

  int Write(std::string_view text, bool lineEnd) override;
  // Waits for a line end or the end of the connection, at most "LIMITE_RESPOSTA" seconds
  // without a byte (none when it is 0).
  int ReadLine(std::string& line) override;
  // The same with a limit of the script's own (seconds; 0: none).
  int ReadLineWithin(std::string& line, int seconds);
  bool Close() override;

  // Unread bytes, pending TLS data, or the connection readable within the poll wait.
  bool DataReady();
  // The socket written to (ATIVASSL may give it a connection of its own).
  Socket WriteSocket() const { return writeSocket_; }
  // Writes go to socket from now on; reading stays on the connection the channel was made for.
  void WriteTo(Socket socket);

 private:
  LineReader reader_;
  Socket writeSocket_;
};

// The network connection on a channel; null for a closed channel or a file.
NetChannel* NetChannelAt(int channel);

// While set, CONECTA makes TLS connections; FECHA of any network channel clears it.
bool NetTlsMode();
void SetNetTlsMode(bool on);

}  // namespace tirel
