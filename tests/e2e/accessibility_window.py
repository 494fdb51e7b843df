"""A small GTK 3 window for the accessibility tests and benchmark. It writes "porta N" and then,
once shown and active, "pronto" on its standard output, and takes lines on TCP connections to
127.0.0.1:N (any number of them), answering each on its own connection:

  foco NOME     gives the named widget the focus; answers "ok"
  mede NOME     the same, and the time it was given is kept for "visto"
  visto ...     from anyone: the connection that sent the last "mede" is told "demorou S",
                the seconds since that focus change
  janela        opens a second window, "Detalhes", with a button "Fechar"; answers "ok"
  volta         closes it; answers "ok"
  geo           answers one line per widget, NOME X Y LARGURA ALTURA (screen coordinates),
                then "fim"
  sair          ends

Widgets: texto (an entry "Nome" holding "Maria"), marca (a ticked check box "Aceito os
termos"), enviar (a disabled button), cancelar (a button), numero (a spin button
"Quantidade" at 5).

Run with Debian's /usr/bin/python3 (python3-gi, gir1.2-gtk-3.0).
"""
import socket
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

window = Gtk.Window(title="Cadastro")
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
window.add(box)
entry = Gtk.Entry()
entry.set_text("Maria")
entry.get_accessible().set_name("Nome")
check = Gtk.CheckButton(label="Aceito os termos")
check.set_active(True)
send = Gtk.Button(label="Enviar")
send.set_sensitive(False)
cancel = Gtk.Button(label="Cancelar")
spin = Gtk.SpinButton.new_with_range(0, 10, 1)
spin.set_value(5)
spin.get_accessible().set_name("Quantidade")
WIDGETS = {"texto": entry, "marca": check, "enviar": send, "cancelar": cancel, "numero": spin}
for widget in WIDGETS.values():
    box.pack_start(widget, False, False, 0)
window.connect("destroy", Gtk.main_quit)
state = {"second": None, "measured_at": None, "measurer": None}


def answer(conn, text):
    try:
        conn.sendall((text + "\n").encode())
    except OSError:
        pass


def geometry(conn):
    for name, widget in WIDGETS.items():
        a = widget.get_allocation()
        _, x, y = widget.get_window().get_origin()
        answer(conn, f"{name} {x + a.x} {y + a.y} {a.width} {a.height}")
    answer(conn, "fim")


def open_second(conn):
    second = Gtk.Window(title="Detalhes")
    second.add(Gtk.Button(label="Fechar"))
    second.set_transient_for(window)
    second.show_all()
    second.present()
    state["second"] = second
    answer(conn, "ok")


def close_second(conn):
    if state["second"]:
        state["second"].destroy()
        state["second"] = None
    window.present()
    answer(conn, "ok")


def focus(conn, name, measured=False):
    if measured:
        state["measured_at"], state["measurer"] = time.monotonic(), conn
    WIDGETS[name].grab_focus()
    if not measured:
        answer(conn, "ok")


def seen(conn):
    if state["measurer"] is not None and state["measured_at"] is not None:
        answer(state["measurer"], f"demorou {time.monotonic() - state['measured_at']:.6f}")
        state["measured_at"] = None


def run(conn, words):
    actions = {
        "foco": lambda: focus(conn, words[1]),
        "mede": lambda: focus(conn, words[1], measured=True),
        "visto": lambda: seen(conn),
        "janela": lambda: open_second(conn),
        "volta": lambda: close_second(conn),
        "geo": lambda: geometry(conn),
        "sair": Gtk.main_quit,
    }
    if words and words[0] in actions:
        actions[words[0]]()


def readable(conn, buffer):
    def on_input(source, condition):
        data = conn.recv(4096)
        if not data:
            conn.close()
            return False
        buffer.extend(data)
        while b"\n" in buffer:
            line, _, rest = bytes(buffer).partition(b"\n")
            buffer[:] = rest
            run(conn, line.decode("utf-8", "replace").split())
        return True
    return on_input


def accept(source, condition):
    conn, _ = listener.accept()
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    GLib.io_add_watch(conn.fileno(), GLib.IO_IN | GLib.IO_HUP, readable(conn, bytearray()))
    return True


def ready():
    if not window.is_active():
        return True
    print("pronto", flush=True)
    return False


listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
GLib.io_add_watch(listener.fileno(), GLib.IO_IN, accept)
print(f"porta {listener.getsockname()[1]}", flush=True)
window.show_all()
window.present()
GLib.timeout_add(50, ready)
Gtk.main()
