/*
 * Loads libasound with dlopen on first use and keeps its sequencer functions in one table.
 * MidiOpen opens a sequencer client with one readable port and subscribes a synthesiser port to
 * it. MidiShortMessage turns a packed status and data word into a sequencer event and sends it
 * straight to the subscribers. One shared Output holds the handle, the port and whether a
 * synthesiser was connected. Until MidiOpen connects one, or after MidiClose, messages with a
 * valid status are accepted and dropped.
 */
#include "platform/midi.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

namespace tirel::platform {
namespace {

// libasound is opened only when a script starts MIDI output.
struct AlsaLibrary {
  // Each pointer has the exact type of the libasound function it stands for. All stay null until
  // LoadAlsa resolves them, and they are called only after LoadAlsa has returned true.
  decltype(&::snd_seq_open) open = nullptr;
  decltype(&::snd_seq_close) close = nullptr;
  decltype(&::snd_seq_set_client_name) setClientName = nullptr;
  decltype(&::snd_seq_create_simple_port) createSimplePort = nullptr;
  decltype(&::snd_seq_client_info_malloc) clientInfoMalloc = nullptr;
  decltype(&::snd_seq_client_info_free) clientInfoFree = nullptr;
  decltype(&::snd_seq_client_info_set_client) clientInfoSetClient = nullptr;
  decltype(&::snd_seq_client_info_get_client) clientInfoGetClient = nullptr;
  decltype(&::snd_seq_query_next_client) queryNextClient = nullptr;
  decltype(&::snd_seq_port_info_malloc) portInfoMalloc = nullptr;
  decltype(&::snd_seq_port_info_free) portInfoFree = nullptr;
  decltype(&::snd_seq_port_info_set_client) portInfoSetClient = nullptr;
  decltype(&::snd_seq_port_info_set_port) portInfoSetPort = nullptr;
  decltype(&::snd_seq_port_info_get_port) portInfoGetPort = nullptr;
  decltype(&::snd_seq_port_info_get_capability) portInfoGetCapability = nullptr;
  decltype(&::snd_seq_port_info_get_type) portInfoGetType = nullptr;
  decltype(&::snd_seq_query_next_port) queryNextPort = nullptr;
  decltype(&::snd_seq_connect_to) connectTo = nullptr;
  decltype(&::snd_seq_event_output_direct) outputDirect = nullptr;
  decltype(&::snd_lib_error_set_handler) setErrorHandler = nullptr;
} alsa;

// The library's own complaints (no /dev/snd/seq on a machine without sound) are not the user's.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

// Casts dlsym's untyped result to the member's own function pointer type. A missing symbol leaves
// the pointer null and gives false.
template <typename F>
bool Resolve(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

bool LoadAlsa() {
  // Keeps the outcome for later calls: -1 not yet tried, 0 failed, 1 loaded. A failed load is not
  // tried again.
  static int state = -1;
  if (state >= 0) return state == 1;
  state = 0;
  void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  // The && chain stops at the first missing symbol, so later pointers stay null. State 0 then
  // keeps every one of them unused.
  bool ok = Resolve(lib, "snd_seq_open", alsa.open) && Resolve(lib, "snd_seq_close", alsa.close) &&
            Resolve(lib, "snd_seq_set_client_name", alsa.setClientName) &&
            Resolve(lib, "snd_seq_create_simple_port", alsa.createSimplePort) &&
            Resolve(lib, "snd_seq_client_info_malloc", alsa.clientInfoMalloc) &&
            Resolve(lib, "snd_seq_client_info_free", alsa.clientInfoFree) &&
            Resolve(lib, "snd_seq_client_info_set_client", alsa.clientInfoSetClient) &&
            Resolve(lib, "snd_seq_client_info_get_client", alsa.clientInfoGetClient) &&
            Resolve(lib, "snd_seq_query_next_client", alsa.queryNextClient) &&
            Resolve(lib, "snd_seq_port_info_malloc", alsa.portInfoMalloc) &&
            Resolve(lib, "snd_seq_port_info_free", alsa.portInfoFree) &&
            Resolve(lib, "snd_seq_port_info_set_client", alsa.portInfoSetClient) &&
            Resolve(lib, "snd_seq_port_info_set_port", alsa.portInfoSetPort) &&
            Resolve(lib, "snd_seq_port_info_get_port", alsa.portInfoGetPort) &&
            Resolve(lib, "snd_seq_port_info_get_capability", alsa.portInfoGetCapability) &&
            Resolve(lib, "snd_seq_port_info_get_type", alsa.portInfoGetType) &&
            Resolve(lib, "snd_seq_query_next_port", alsa.queryNextPort) &&
            Resolve(lib, "snd_seq_connect_to", alsa.connectTo) &&
            Resolve(lib, "snd_seq_event_output_direct", alsa.outputDirect) &&
            Resolve(lib, "snd_lib_error_set_handler", alsa.setErrorHandler);
  // The error handler is installed only once every function has been found.
  if (ok) alsa.setErrorHandler(Quiet);
  state = ok ? 1 : 0;
  return ok;
}

// Port stays -1 until it is created. Connected is true only after a synthesiser subscription
// succeeds, and that is the only thing MidiShortMessage checks before sending.
struct Output {
  snd_seq_t* seq = nullptr;
  int port = -1;
  bool connected = false;
} g;

// Both bits are required: the port must accept events and must allow a subscription, which
// connectTo needs.
constexpr unsigned kWritable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

// The first port that takes events and calls itself a synthesiser (FluidSynth, TiMidity, a
// sound card's wavetable); "Midi Through" and plain hardware outputs are passed over.
bool ConnectFirstSynthesiser() {
  snd_seq_client_info_t* client = nullptr;
  snd_seq_port_info_t* port = nullptr;
  alsa.clientInfoMalloc(&client);
  alsa.portInfoMalloc(&port);
  bool found = false;
  // Client -1 makes queryNextClient start from the first client. It returns a negative value past
  // the last one.
  alsa.clientInfoSetClient(client, -1);
  while (!found && alsa.queryNextClient(g.seq, client) >= 0) {
    int id = alsa.clientInfoGetClient(client);
    alsa.portInfoSetClient(port, id);
    // Port -1 restarts the port enumeration for each client.
    alsa.portInfoSetPort(port, -1);
    while (!found && alsa.queryNextPort(g.seq, port) >= 0) {
      bool writable = (alsa.portInfoGetCapability(port) & kWritable) == kWritable;
      bool synth = (alsa.portInfoGetType(port) & (SND_SEQ_PORT_TYPE_SYNTHESIZER | SND_SEQ_PORT_TYPE_SYNTH)) != 0;
      // A failed connection does not end the search; the next port is tried.
      found = writable && synth && alsa.connectTo(g.seq, g.port, id, alsa.portInfoGetPort(port)) >= 0;
    }
  }
  alsa.portInfoFree(port);
  alsa.clientInfoFree(client);
  return found;
}

// The event leaves from our port to its subscribers and is delivered at once, without a queue.
bool Send(snd_seq_event_t& ev) {
  snd_seq_ev_set_source(&ev, static_cast<unsigned char>(g.port));
  snd_seq_ev_set_subs(&ev);
  snd_seq_ev_set_direct(&ev);
  return alsa.outputDirect(g.seq, &ev) >= 0;
}

}  // namespace

void MidiOpen() {
  // Closes any earlier handle, so calling it again does not leave a second client open.
  MidiClose();
  if (!LoadAlsa() || alsa.open(&g.seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) {
    g.seq = nullptr;
    return;
  }
  alsa.setClientName(g.seq, "kodal");
  g.port = alsa.createSimplePort(g.seq, "kodal", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                 SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  // If the port could not be created, no connection is tried and messages are silently dropped.
  g.connected = g.port >= 0 && ConnectFirstSynthesiser();
}

bool MidiShortMessage(uint32_t message) {
  // Worked example: 0x00643C90 gives status 0x90 (note-on, channel 0), data1 0x3C (60) and data2
  // 0x64 (100). Both data bytes are masked to 7 bits.
  const unsigned status = message & 0xFF;
  const auto data1 = static_cast<unsigned char>((message >> 8) & 0x7F);
  const auto data2 = static_cast<unsigned char>((message >> 16) & 0x7F);
  if (status < 0x80) return false;  // a data byte where a status belongs: not a message
  // This returns before the status kind is checked, so without a synthesiser even unsupported
  // statuses report success.
  if (!g.connected) return true;
  const auto channel = static_cast<unsigned char>(status & 0x0F);
  snd_seq_event_t ev;
  snd_seq_ev_clear(&ev);
  switch (status & 0xF0) {
    case 0x90: snd_seq_ev_set_noteon(&ev, channel, data1, data2); break;
    case 0x80: snd_seq_ev_set_noteoff(&ev, channel, data1, data2); break;
    case 0xC0: snd_seq_ev_set_pgmchange(&ev, channel, static_cast<int>(data1)); break;
    case 0xB0: snd_seq_ev_set_controller(&ev, channel, data1, static_cast<int>(data2)); break;
    default:
      // Any other status, such as 0xE0 or 0xF0 through 0xFE, is refused.
      if (status != 0xFF) return false;
      ev.type = SND_SEQ_EVENT_RESET;  // system reset
      break;
  }
  return Send(ev);
}

void MidiClose() {
  if (g.seq) alsa.close(g.seq);
  // Resetting the whole Output also sets the port back to -1 and connected back to false.
  g = Output{};
}

bool MidiHasSynthesiser() { return g.connected; }

}  // namespace tirel::platform
