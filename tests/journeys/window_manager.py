"""The smallest window manager a journey needs to see activation as on a desktop: it maps what
asks to be mapped, keeps one active window in the root's _NET_ACTIVE_WINDOW (with the keyboard
focus and on top), grants _NET_ACTIVE_WINDOW requests, and minimises on WM_CHANGE_STATE (the
window is unmapped and marked Iconic and hidden, as real window managers do). Nothing else: no
frames, no placement, no focus stealing rules. Journeys start it with Journey.start_window_manager();
it runs until it is terminated."""

import sys

from Xlib import X, Xatom, display

NORMAL, ICONIC = 1, 3

d = display.Display()
root = d.screen().root
atom = lambda name: d.intern_atom(name)
NET_SUPPORTED, NET_ACTIVE, NET_CHECK, NET_NAME, NET_STATE, NET_HIDDEN, NET_CLIENTS, WM_STATE, WM_CHANGE_STATE, UTF8 = (
    atom(n) for n in ("_NET_SUPPORTED", "_NET_ACTIVE_WINDOW", "_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME",
                      "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_CLIENT_LIST", "WM_STATE", "WM_CHANGE_STATE",
                      "UTF8_STRING"))

root.change_attributes(event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
check = root.create_window(-1, -1, 1, 1, 0, X.CopyFromParent)
for window in (root, check):
    window.change_property(NET_CHECK, Xatom.WINDOW, 32, [check.id])
check.change_property(NET_NAME, UTF8, 8, b"journey window manager")
root.change_property(NET_SUPPORTED, Xatom.ATOM, 32,
                     [NET_ACTIVE, NET_CHECK, NET_NAME, NET_STATE, NET_HIDDEN, NET_CLIENTS])
root.change_property(NET_ACTIVE, Xatom.WINDOW, 32, [X.NONE])
clients = []


def publish():
    root.change_property(NET_CLIENTS, Xatom.WINDOW, 32, [w.id for w in clients])


def set_state(window, state):
    window.change_property(WM_STATE, WM_STATE, 32, [state, X.NONE])
    window.change_property(NET_STATE, Xatom.ATOM, 32, [NET_HIDDEN] if state == ICONIC else [])


def activate(window):
    window.map()
    set_state(window, NORMAL)
    window.configure(stack_mode=X.Above)
    window.set_input_focus(X.RevertToPointerRoot, X.CurrentTime)
    root.change_property(NET_ACTIVE, Xatom.WINDOW, 32, [window.id])


def active():
    value = root.get_full_property(NET_ACTIVE, Xatom.WINDOW)
    return value.value[0] if value and len(value.value) else X.NONE


def forget(window_id):
    clients[:] = [w for w in clients if w.id != window_id]
    publish()
    if active() == window_id:
        root.change_property(NET_ACTIVE, Xatom.WINDOW, 32, [X.NONE])


d.sync()
print("window manager ready", flush=True)
while True:
    event = d.next_event()
    try:
        if event.type == X.MapRequest:
            if all(w.id != event.window.id for w in clients):
                clients.append(event.window)
                publish()
            activate(event.window)
        elif event.type == X.ConfigureRequest:
            values = {}
            for name, flag in (("x", X.CWX), ("y", X.CWY), ("width", X.CWWidth), ("height", X.CWHeight),
                               ("border_width", X.CWBorderWidth), ("stack_mode", X.CWStackMode)):
                if event.value_mask & flag:
                    values[name] = getattr(event, name)
            if values:
                event.window.configure(**values)
        elif event.type == X.ClientMessage:
            if event.client_type == NET_ACTIVE:
                activate(event.window)
            elif event.client_type == WM_CHANGE_STATE and event.data[1][0] == ICONIC:
                event.window.unmap()
                set_state(event.window, ICONIC)
                if active() == event.window.id:
                    root.change_property(NET_ACTIVE, Xatom.WINDOW, 32, [X.NONE])
                    root.set_input_focus(X.RevertToPointerRoot, X.CurrentTime)
        elif event.type == X.DestroyNotify:
            forget(event.window.id)
        d.flush()
    except Exception as error:  # a window that went away meanwhile
        print(f"window manager: {error!r}", file=sys.stderr, flush=True)
