#!/usr/bin/python3
# Prints, as JSON, the buttons that assistive technology sees in one program (by process id):
# their names, descriptions and whether they are selected. Reads the AT-SPI tree.
import json
import sys

import pyatspi


def buttons(node, found, depth=0):
    if node is None or depth > 60:
        return
    try:
        if node.getRoleName() in ("push button", "button", "toggle button"):
            found.append({
                "name": node.name,
                "description": node.description,
                "selected": node.getState().contains(pyatspi.STATE_SELECTED),
            })
        for i in range(node.childCount):
            buttons(node.getChildAtIndex(i), found, depth + 1)
    except Exception:  # a node that went away while being read
        pass


def main():
    pid = int(sys.argv[1])
    found = []
    for application in pyatspi.Registry.getDesktop(0):
        try:
            if application is not None and application.get_process_id() == pid:
                buttons(application, found)
        except Exception:
            pass
    print(json.dumps(found))


main()
