#pragma once

namespace pastrelo {

// Synthetic keystrokes through XTest on Qt's X11 connection. The paste keystroke is Ctrl+V.
// Derive from it to fake the keyboard in tests. Main thread only.
class KeyboardEvents {
public:
    static KeyboardEvents& shared();

    KeyboardEvents() = default;
    virtual ~KeyboardEvents() = default;
    KeyboardEvents(const KeyboardEvents&) = delete;
    KeyboardEvents& operator=(const KeyboardEvents&) = delete;

    // True on an X11 display that has the XTEST extension.
    virtual bool isAvailable() const;
    // Releases the modifier keys that are held down, then presses Control_L and v; false when nothing could be sent.
    virtual bool postPasteKeyDown();
    // Releases v and Control_L; false when nothing could be sent.
    virtual bool postPasteKeyUp();
    // postPasteKeyDown() and postPasteKeyUp() back to back.
    bool postPaste();
};

} // namespace pastrelo
