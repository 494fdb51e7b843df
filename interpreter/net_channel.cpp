#include "interpreter/net_channel.h"

namespace tirel {
namespace {

bool g_tlsMode = false;

}  // namespace

NetChannel::NetChannel(Socket socket) : reader_(NewLineReader(socket)), writeSocket_(socket) {}

NetChannel::~NetChannel() { Close(); }

int NetChannel::Write(std::string_view text, bool lineEnd) {
  const bool sent = lineEnd ? NetSendLine(writeSocket_, text) : NetSendText(writeSocket_, text);
  return sent ? 0 : kEndOfInput;
}

int NetChannel::ReadLine(std::string& line) { return ReadLineWithin(line, NetResponseLimitSeconds()); }

int NetChannel::ReadLineWithin(std::string& line, int seconds) {
  auto received = tirel::ReadLine(reader_, seconds);
  line = received ? std::move(*received) : std::string();
  if (received) return 0;
  return reader_.lastEnd == ReadEnd::TimedOut ? kNoAnswer : kEndOfInput;
}

bool NetChannel::Close() {
  // A connection ATIVASSL added for writing is closed too, never left behind.
  if (writeSocket_ != reader_.socket) NetCloseSocket(writeSocket_);
  NetCloseSocket(reader_.socket);
  g_tlsMode = false;
  writeSocket_ = reader_.socket = kInvalidSocket;
  reader_.position = reader_.filled = 0;
  return true;
}

bool NetChannel::DataReady() { return tirel::DataReady(reader_); }

void NetChannel::WriteTo(Socket socket) {
  if (writeSocket_ != reader_.socket) NetCloseSocket(writeSocket_);
  writeSocket_ = socket;
}

NetChannel* NetChannelAt(int channel) { return dynamic_cast<NetChannel*>(ChannelAt(channel)); }

bool NetTlsMode() { return g_tlsMode; }
void SetNetTlsMode(bool on) { g_tlsMode = on; }

}  // namespace tirel
