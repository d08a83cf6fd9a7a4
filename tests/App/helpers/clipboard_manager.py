#!/usr/bin/python3
# A clipboard manager of the freedesktop convention, for the tests: it owns CLIPBOARD_MANAGER;
# asked to SAVE_TARGETS by a program that quits, it reads that program's CLIPBOARD as text,
# takes the CLIPBOARD over and serves the text from then on. Prints "ready", then "saved <hex>".
import sys

from Xlib import X, display
from Xlib.protocol import event

d = display.Display()
w = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
atom = d.intern_atom
MANAGER, SAVE, CLIPBOARD = atom("CLIPBOARD_MANAGER"), atom("SAVE_TARGETS"), atom("CLIPBOARD")
TARGETS, UTF8, PROP = atom("TARGETS"), atom("UTF8_STRING"), atom("PASTRELO_TEST_SAVED")
w.set_selection_owner(MANAGER, X.CurrentTime)
d.flush()
if d.get_selection_owner(MANAGER) != w:
    sys.exit("could not own CLIPBOARD_MANAGER")
print("ready", flush=True)

saved = None


def answer(request, prop):
    reply = event.SelectionNotify(time=request.time, requestor=request.requestor, selection=request.selection,
                                  target=request.target, property=prop)
    request.requestor.send_event(reply)
    d.flush()


while True:
    e = d.next_event()
    if e.type != X.SelectionRequest:
        continue
    if e.selection == MANAGER and e.target == SAVE:
        w.convert_selection(CLIPBOARD, UTF8, PROP, X.CurrentTime)
        d.flush()
        while True:
            n = d.next_event()
            if n.type == X.SelectionNotify and n.requestor == w:
                break
        if n.property != X.NONE:
            value = w.get_full_property(PROP, X.AnyPropertyType)
            saved = bytes(value.value) if value else b""
            w.set_selection_owner(CLIPBOARD, X.CurrentTime)
        answer(e, e.property)
        print("saved " + (saved or b"").hex(), flush=True)
    elif e.selection == CLIPBOARD and saved is not None:
        if e.target == TARGETS:
            e.requestor.change_property(e.property, atom("ATOM"), 32, [TARGETS, UTF8])
            answer(e, e.property)
        elif e.target == UTF8:
            e.requestor.change_property(e.property, UTF8, 8, saved)
            answer(e, e.property)
        else:
            answer(e, X.NONE)
    else:
        answer(e, X.NONE)
