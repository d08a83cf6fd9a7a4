// A separate X client for the hot-key tests: grabs one key combination on the root window
// (with the Lock and NumLock variants), says whether it got it, then reports each press.
//   x11_grab_helper KEYSYM MODIFIERS     MODIFIERS: letters of c (Control), a (Alt), w (Super), s (Shift)
// Prints "grabbed" or "busy", then "pressed" for each key press, until killed.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>

namespace {

int g_errorCode = 0;

int recordError(Display*, XErrorEvent* event)
{
    g_errorCode = event->error_code;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 64;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 69;
    const KeySym keysym = XStringToKeysym(argv[1]);
    const KeyCode keycode = XKeysymToKeycode(display, keysym);
    if (keysym == NoSymbol || keycode == 0)
        return 65;
    unsigned int modifiers = 0;
    for (const char* m = argv[2]; *m; ++m) {
        switch (*m) {
        case 'c': modifiers |= ControlMask; break;
        case 'a': modifiers |= Mod1Mask; break;
        case 'w': modifiers |= Mod4Mask; break;
        case 's': modifiers |= ShiftMask; break;
        default: break;
        }
    }
    XSetErrorHandler(recordError);
    const Window root = DefaultRootWindow(display);
    const unsigned int variants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
    for (unsigned int variant : variants)
        XGrabKey(display, keycode, modifiers | variant, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    std::puts(g_errorCode == BadAccess ? "busy" : "grabbed");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress) {
            std::puts("pressed");
            std::fflush(stdout);
        }
    }
}
