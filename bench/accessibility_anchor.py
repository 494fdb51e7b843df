"""The accessibility benchmark's anchor: what a Kodal script following the focus does, written
as a Python AT-SPI listener. Each focus change (the repetition GTK sends dropped, as kodal drops
it) is described (role, rectangle, name, states, value) and reported to the benchmark's window.

usage: /usr/bin/python3 accessibility_anchor.py PORT   (python3-gi, gir1.2-atspi-2.0)
"""
import socket
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

sock = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
last = {"focus": None}


def describe(source):
    source.get_role()
    component = source.get_component_iface()
    if component:
        component.get_extents(Atspi.CoordType.SCREEN)
    name = source.get_name()
    states = source.get_state_set()
    states.contains(Atspi.StateType.CHECKED)
    states.contains(Atspi.StateType.SENSITIVE)
    value = source.get_value_iface()
    if value:
        value.get_current_value()
    return name


def on_focus(event):
    if not event.detail1:
        if event.source == last["focus"]:
            last["focus"] = None
        return
    if event.source == last["focus"]:
        return
    last["focus"] = event.source
    sock.sendall(f"visto {describe(event.source)}\n".encode())


listener = Atspi.EventListener.new(on_focus)
listener.register("object:state-changed:focused")
Atspi.event_main()
