/*
 * Gives access to other programs' user-interface objects through the desktop's accessibility bus.
 * libatspi is opened on first use, and its functions and GLib's are taken into the
 * function-pointer table `api`. A private GLib main context is then made, on which libatspi does
 * its bus traffic. Focus and window events reach the sink only while AccessibilityBusPump runs
 * rounds of that context; each event becomes an AccessibilityEventKind plus a reference-counted
 * AccessibleObject. Point lookups and descriptions call the bus directly, and `bus` keeps the
 * one-time open result, the context, the listener, the sink and the descriptors of the latest
 * round.
 */
#include "platform/accessibility_bus.h"

#include <atspi/atspi.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace tirel::platform {
namespace {

// A longer editable text is cut short: with 100000 characters, only characters 0 to 65535 become
// the value.
constexpr int kTextLimit = 65536;  // characters of an editable text taken as its value
constexpr int kMaxDepth = 64;      // levels descended towards the innermost object at a point
// The pump also ends at the first round that dispatches nothing, so this bound matters only while
// events keep arriving.
constexpr int kMaxRounds = 64;     // main-context rounds in one pump: a flood waits for the next
constexpr const char* kFocusEvent = "object:state-changed:focused";
constexpr const char* kWindowEvent = "window:activate";

// libatspi is opened at run time: a machine without it still runs, and a script that never
// asks never loads it (nor GLib and D-Bus behind it). Its headers give the types.
struct Api {
  decltype(&atspi_init) init = nullptr;
  decltype(&atspi_set_main_context) setMainContext = nullptr;
  decltype(&atspi_event_listener_new) listenerNew = nullptr;
  decltype(&atspi_event_listener_register) listen = nullptr;
  decltype(&atspi_event_listener_deregister) unlisten = nullptr;
  decltype(&atspi_event_get_type) eventType = nullptr;
  decltype(&atspi_get_desktop) desktop = nullptr;
  decltype(&atspi_accessible_get_child_count) childCount = nullptr;
  decltype(&atspi_accessible_get_child_at_index) childAt = nullptr;
  decltype(&atspi_accessible_get_role) role = nullptr;
  decltype(&atspi_role_get_name) roleName = nullptr;
  decltype(&atspi_accessible_get_name) name = nullptr;
  decltype(&atspi_accessible_get_state_set) stateSet = nullptr;
  decltype(&atspi_state_set_contains) stateContains = nullptr;
  decltype(&atspi_accessible_get_component_iface) component = nullptr;
  decltype(&atspi_component_get_extents) extents = nullptr;
  decltype(&atspi_component_contains) contains = nullptr;
  decltype(&atspi_component_get_accessible_at_point) atPoint = nullptr;
  decltype(&atspi_accessible_get_value_iface) value = nullptr;
  decltype(&atspi_value_get_current_value) currentValue = nullptr;
  decltype(&atspi_accessible_get_text_iface) text = nullptr;
  decltype(&atspi_text_get_character_count) characterCount = nullptr;
  decltype(&atspi_text_get_text) textRange = nullptr;
  // GLib and GObject, found among libatspi's own dependencies.
  decltype(&g_object_ref) ref = nullptr;
  decltype(&g_object_unref) unref = nullptr;
  decltype(&g_boxed_free) boxedFree = nullptr;
  decltype(&g_error_free) errorFree = nullptr;
  decltype(&g_free) free = nullptr;
  decltype(&g_main_context_new) contextNew = nullptr;
  decltype(&g_main_context_acquire) acquire = nullptr;
  decltype(&g_main_context_release) release = nullptr;
  decltype(&g_main_context_prepare) prepare = nullptr;
  decltype(&g_main_context_query) query = nullptr;
  decltype(&g_main_context_check) check = nullptr;
  decltype(&g_main_context_dispatch) dispatch = nullptr;
};

// `tried` and `ready` make opening a one-shot: after a failure no call ever retries. `fds` is
// reused by every round as the array the context fills, and `descriptors` is rebuilt by each
// round.
struct Bus {
  bool tried = false;
  bool ready = false;
  GMainContext* context = nullptr;  // ours alone: nothing else's sources run in our pump
  AtspiEventListener* listener = nullptr;
  AccessibilityEventSink sink = nullptr;
  std::vector<GPollFD> fds;
  std::vector<int> descriptors;
};

Api api;
Bus bus;

// A missing symbol leaves f null and returns false.
template <typename F>
bool Load(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

// The && chain stops at the first missing symbol, so the table may be left half filled.
// AccessibilityBusOpen then returns false and never sets `ready`, so the table is never used.
bool LoadAll(void* lib) {
  return Load(lib, "atspi_init", api.init) && Load(lib, "atspi_set_main_context", api.setMainContext) &&
         Load(lib, "atspi_event_listener_new", api.listenerNew) &&
         Load(lib, "atspi_event_listener_register", api.listen) &&
         Load(lib, "atspi_event_listener_deregister", api.unlisten) &&
         Load(lib, "atspi_event_get_type", api.eventType) && Load(lib, "atspi_get_desktop", api.desktop) &&
         Load(lib, "atspi_accessible_get_child_count", api.childCount) &&
         Load(lib, "atspi_accessible_get_child_at_index", api.childAt) &&
         Load(lib, "atspi_accessible_get_role", api.role) && Load(lib, "atspi_role_get_name", api.roleName) &&
         Load(lib, "atspi_accessible_get_name", api.name) &&
         Load(lib, "atspi_accessible_get_state_set", api.stateSet) &&
         Load(lib, "atspi_state_set_contains", api.stateContains) &&
         Load(lib, "atspi_accessible_get_component_iface", api.component) &&
         Load(lib, "atspi_component_get_extents", api.extents) &&
         Load(lib, "atspi_component_contains", api.contains) &&
         Load(lib, "atspi_component_get_accessible_at_point", api.atPoint) &&
         Load(lib, "atspi_accessible_get_value_iface", api.value) &&
         Load(lib, "atspi_value_get_current_value", api.currentValue) &&
         Load(lib, "atspi_accessible_get_text_iface", api.text) &&
         Load(lib, "atspi_text_get_character_count", api.characterCount) &&
         Load(lib, "atspi_text_get_text", api.textRange) && Load(lib, "g_object_ref", api.ref) &&
         Load(lib, "g_object_unref", api.unref) && Load(lib, "g_boxed_free", api.boxedFree) &&
         Load(lib, "g_error_free", api.errorFree) && Load(lib, "g_free", api.free) &&
         Load(lib, "g_main_context_new", api.contextNew) && Load(lib, "g_main_context_acquire", api.acquire) &&
         Load(lib, "g_main_context_release", api.release) && Load(lib, "g_main_context_prepare", api.prepare) &&
         Load(lib, "g_main_context_query", api.query) && Load(lib, "g_main_context_check", api.check) &&
         Load(lib, "g_main_context_dispatch", api.dispatch);
}

// Without a session bus libdbus may start one of its own (X11 autolaunch) that outlives us; a
// desktop session names its bus, or has it at the usual place.
bool SessionHasBus() {
  for (const char* name : {"AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"})
    if (const char* value = std::getenv(name); value && *value) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
}

// Whether a call failed; its error is consumed.
bool Failed(GError*& error) {
  if (!error) return false;
  api.errorFree(error);
  error = nullptr;
  return true;
}

// Null becomes an empty string; the GLib string is freed either way, so the caller must not use
// `text` afterwards.
std::string TakeText(gchar* text) {
  std::string s = text ? text : "";
  api.free(text);
  return s;
}

// Takes over one reference.
AccessibleObject Hold(AtspiAccessible* object) {
  // The deleter drops the reference when the last copy of the AccessibleObject dies; a null object
  // gives an empty AccessibleObject.
  if (!object) return {};
  return {std::shared_ptr<void>(object, [](void* o) { api.unref(o); })};
}

// For objects the caller only borrows: adds a reference first, so the result outlives its lender.
AccessibleObject Share(AtspiAccessible* object) {
  if (object) api.ref(object);
  return Hold(object);
}

// Only the focus and window-activate types are registered, so anything not of the focus type is
// counted as activation. detail1 is nonzero when the focused state was set, zero when it was
// cleared. The event itself is freed here, so the sink gets its own reference through Share and
// may keep it.
void OnEvent(AtspiEvent* event, void*) {
  const std::string_view type = event->type ? event->type : "";
  AccessibilityEventKind kind = AccessibilityEventKind::WindowActivated;
  if (type.starts_with(kFocusEvent))
    kind = event->detail1 ? AccessibilityEventKind::FocusGained : AccessibilityEventKind::FocusLost;
  if (bus.sink && event->source) bus.sink(kind, Share(event->source));
  api.boxedFree(api.eventType(), event);
}

// One round of the context, never waiting: true when something was dispatched.
bool Iterate() {
  // When another thread owns the context, the round does nothing and reports nothing dispatched,
  // which ends the pump.
  if (!api.acquire(bus.context)) return false;
  gint priority = 0;
  api.prepare(bus.context, &priority);
  gint timeout = 0;
  gint count = 0;
  // query returns how many descriptors it needs. Starting with an empty buffer and a need of 2,
  // the buffer grows to 2 and the second query returns 2, which ends the loop.
  while ((count = api.query(bus.context, priority, &timeout, bus.fds.data(), static_cast<gint>(bus.fds.size()))) >
         static_cast<gint>(bus.fds.size()))
    bus.fds.resize(static_cast<size_t>(count));
  std::vector<pollfd> polled;
  for (gint i = 0; i < count; ++i)
    polled.push_back({bus.fds[i].fd, static_cast<short>(bus.fds[i].events), 0});
  // A zero time-out never blocks; the results are copied into revents below so that check sees
  // which descriptors are ready.
  if (!polled.empty()) poll(polled.data(), polled.size(), 0);
  bus.descriptors.clear();
  for (gint i = 0; i < count; ++i) {
    bus.fds[i].revents = static_cast<gushort>(polled[i].revents);
    // Only descriptors watched for input are kept, for the caller to wait on before the next pump.
    if (bus.fds[i].events & G_IO_IN) bus.descriptors.push_back(bus.fds[i].fd);
  }
  // The context is released on both paths; dispatch runs only when check finds a source ready.
  const bool ready = api.check(bus.context, priority, bus.fds.data(), count);
  if (ready) api.dispatch(bus.context);
  api.release(bus.context);
  return ready;
}

AtspiStateSet* States(AtspiAccessible* object) { return api.stateSet(object); }

bool Has(AtspiStateSet* states, AtspiStateType state) { return api.stateContains(states, state); }

// Each query of a description: false when the object did not answer, so that one which hangs
// costs one time-out, not one per query.
bool AskExtents(AtspiAccessible* object, AccessibleFacts& facts) {
  AtspiComponent* component = api.component(object);
  if (!component) return true;
  GError* error = nullptr;
  AtspiRect* r = api.extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
  api.unref(component);
  if (Failed(error) || !r) return false;
  facts.extents = AccessibleRectangle{r->x, r->y, r->width, r->height};
  api.free(r);
  return true;
}

bool AskName(AtspiAccessible* object, AccessibleFacts& facts) {
  GError* error = nullptr;
  gchar* name = api.name(object, &error);
  if (Failed(error)) return false;
  facts.name = TakeText(name);
  return true;
}

bool AskStates(AtspiAccessible* object, AccessibleFacts& facts) {
  AtspiStateSet* states = States(object);
  if (!states) return false;
  // A set the object could not be asked for comes back holding "defunct" alone.
  const bool answered = !Has(states, ATSPI_STATE_DEFUNCT);
  if (answered)
    facts.states = AccessibleStates{Has(states, ATSPI_STATE_CHECKED), Has(states, ATSPI_STATE_SENSITIVE),
                                    Has(states, ATSPI_STATE_EDITABLE)};
  api.unref(states);
  return answered;
}

// As with extents, a missing value interface is not a failure.
bool AskNumber(AtspiAccessible* object, AccessibleFacts& facts) {
  AtspiValue* value = api.value(object);
  if (!value) return true;
  GError* error = nullptr;
  const double number = api.currentValue(value, &error);
  api.unref(value);
  if (Failed(error)) return false;
  facts.number = number;
  return true;
}

bool AskText(AtspiAccessible* object, AccessibleFacts& facts) {
  // Runs only after AskStates and AskNumber, because it needs their facts: objects that have a
  // number, have no known states or are not editable are skipped.
  if (facts.number || !facts.states || !facts.states->editable) return true;
  AtspiText* text = api.text(object);
  if (!text) return true;
  GError* error = nullptr;
  const gint count = api.characterCount(text, &error);
  bool answered = !Failed(error);
  if (answered) {
    gchar* content = api.textRange(text, 0, std::min(count, kTextLimit), &error);
    answered = !Failed(error);
    if (answered) facts.text = TakeText(content);
  }
  api.unref(text);
  return answered;
}

// AccessibleDescribe runs these in this order and stops at the first false, so every fact after an
// unanswered query stays empty.
constexpr bool (*kQueries[])(AtspiAccessible*, AccessibleFacts&) = {AskExtents, AskName, AskStates, AskNumber,
                                                                     AskText};

// An error counts as not covering the point.
bool Covers(AtspiAccessible* object, int x, int y) {
  AtspiComponent* component = api.component(object);
  if (!component) return false;
  GError* error = nullptr;
  const bool inside = api.contains(component, x, y, ATSPI_COORD_TYPE_SCREEN, &error);
  api.unref(component);
  return !Failed(error) && inside;
}

// A child by index with a reference of its own; nullptr when it cannot be had.
AtspiAccessible* Child(AtspiAccessible* parent, gint index) {
  GError* error = nullptr;
  AtspiAccessible* child = api.childAt(parent, index, &error);
  return Failed(error) ? nullptr : child;
}

gint ChildCount(AtspiAccessible* parent) {
  GError* error = nullptr;
  const gint count = api.childCount(parent, &error);
  return Failed(error) ? 0 : count;
}

// A window that may hold the point: shown and covering it; active or not.
enum class Fit : uint8_t { None, Shown, Active };

// The enum order None < Shown < Active is what WindowAt compares.
Fit FitOf(AtspiAccessible* window, int x, int y) {
  AtspiStateSet* states = States(window);
  if (!states) return Fit::None;
  const bool showing = Has(states, ATSPI_STATE_SHOWING), active = Has(states, ATSPI_STATE_ACTIVE);
  api.unref(states);
  if (!showing || !Covers(window, x, y)) return Fit::None;
  return active ? Fit::Active : Fit::Shown;
}

// The bus keeps no stacking order: the active window wins, else the first shown one that
// covers the point. Returns a reference of its own.
AtspiAccessible* WindowAt(int x, int y) {
  AtspiAccessible* desktop = api.desktop(0);
  if (!desktop) return nullptr;
  AtspiAccessible* found = nullptr;
  Fit best = Fit::None;
  const gint apps = ChildCount(desktop);
  // The search ends as soon as an active covering window is found, since nothing can beat it. For
  // example, a shown window of app 0 is kept, is replaced by an active one of app 1, and the loops
  // then stop.
  for (gint a = 0; a < apps && best != Fit::Active; ++a) {
    AtspiAccessible* app = Child(desktop, a);
    if (!app) continue;
    const gint windows = ChildCount(app);
    for (gint w = 0; w < windows && best != Fit::Active; ++w) {
      AtspiAccessible* window = Child(app, w);
      // A child that cannot be had ends that application's windows; the next application is still
      // searched.
      if (!window) break;
      const Fit fit = FitOf(window, x, y);
      // `found` always holds one reference of its own: the window it replaces is released, and a
      // window that is not better is released at once.
      if (fit > best) {
        if (found) api.unref(found);
        found = window;
        best = fit;
      } else {
        api.unref(window);
      }
    }
    api.unref(app);
  }
  api.unref(desktop);
  return found;
}

// Down from an object through the child at the point, as far as the objects say.
AtspiAccessible* Innermost(AtspiAccessible* object, int x, int y) {
  // Takes over the caller's reference to object and returns one reference, to the deepest object
  // reached; each parent is released once its child is held. The descent stops at no component, an
  // error, no child, the object naming itself, or 64 levels.
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    AtspiComponent* component = api.component(object);
    if (!component) break;
    GError* error = nullptr;
    AtspiAccessible* child = api.atPoint(component, x, y, ATSPI_COORD_TYPE_SCREEN, &error);
    api.unref(component);
    if (Failed(error) || !child) break;
    // The object answered with itself: the extra reference is dropped and the descent ends there.
    if (child == object) {
      api.unref(child);
      break;
    }
    api.unref(object);
    object = child;
  }
  return object;
}

}  // namespace

bool AccessibilityBusOpen() {
  // Later calls only repeat the first answer.
  if (bus.tried) return bus.ready;
  bus.tried = true;
  // Checked before dlopen, so a session without a bus never loads libatspi or the libraries behind
  // it.
  if (!SessionHasBus()) return false;
  // The handle is never closed, so the pointers in `api` stay valid for the whole process.
  void* lib = dlopen("libatspi.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!lib || !LoadAll(lib)) return false;
  // 2: no accessibility bus, and any later call would end the process.
  const int status = api.init();
  // 1 is also accepted, as libatspi returns it when it is already initialised.
  if (status != 0 && status != 1) return false;
  bus.context = api.contextNew();
  // libatspi's D-Bus traffic then runs only on this context, that is, only inside
  // AccessibilityBusPump.
  api.setMainContext(bus.context);
  bus.ready = true;
  return true;
}

bool AccessibilityListen(AccessibilityEventSink sink) {
  if (!AccessibilityBusOpen()) return false;
  bus.sink = sink;
  // Already listening: only the sink changes.
  if (bus.listener) return true;
  bus.listener = api.listenerNew(OnEvent, nullptr, nullptr);
  bool registered = true;
  for (const char* type : {kFocusEvent, kWindowEvent}) {
    GError* error = nullptr;
    const bool listening = api.listen(bus.listener, type, &error);
    // A failure for either type fails the whole registration. AccessibilityStopListening then
    // deregisters both types, releases the listener and clears the sink.
    registered = !Failed(error) && listening && registered;
  }
  if (registered) return true;
  AccessibilityStopListening();
  return false;
}

void AccessibilityStopListening() {
  if (!bus.listener) return;
  for (const char* type : {kFocusEvent, kWindowEvent}) {
    GError* error = nullptr;
    api.unlisten(bus.listener, type, &error);
    // The error of each deregistration is freed and otherwise ignored.
    Failed(error);
  }
  api.unref(bus.listener);
  bus.listener = nullptr;
  bus.sink = nullptr;
}

void AccessibilityBusPump() {
  if (!bus.ready) return;
  // Runs until a round dispatches nothing or kMaxRounds rounds have run.
  for (int round = 0; round < kMaxRounds && Iterate(); ++round) {
  }
}

// A copy of the list from the latest round; it is empty before the first pump.
std::vector<int> AccessibilityBusDescriptors() { return bus.descriptors; }

std::optional<AccessibleFacts> AccessibleDescribe(const AccessibleObject& object) {
  // The role is asked first: an object that cannot give it is taken as not answering, and nothing
  // is returned.
  if (!bus.ready || object.Empty()) return std::nullopt;
  auto* accessible = static_cast<AtspiAccessible*>(object.handle.get());
  GError* error = nullptr;
  const AtspiRole role = api.role(accessible, &error);
  if (Failed(error)) return std::nullopt;
  AccessibleFacts facts;
  // The role name is newly allocated; TakeText copies and frees it.
  facts.role = TakeText(api.roleName(role));
  for (auto query : kQueries)
    if (!query(accessible, facts)) break;
  return facts;
}

AccessibleObject AccessibleAtPoint(int x, int y) {
  if (!AccessibilityBusOpen()) return {};
  AtspiAccessible* window = WindowAt(x, y);
  // Hold takes over the single reference that WindowAt made and Innermost passed down.
  return window ? Hold(Innermost(window, x, y)) : AccessibleObject{};
}

}  // namespace tirel::platform
