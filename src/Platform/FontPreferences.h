#pragma once

#include <QFont>

namespace pastrelo::FontPreferences {

// Makes this process's font configuration the system's with the program's preference added
// (resources/fontconfig/colour-emoji.conf: emoji in colour in the default sans-serif face).
// Affects only this process: nothing is written and no environment variable is set, so the
// programs it starts keep the user's configuration. Call it before any text is laid out;
// main() calls it before the application object exists. Returns false, leaving the system's
// configuration in place, when the preference cannot be loaded.
bool install();

// The font with a text face that has arrows, card suits, check marks and the like ahead of
// the colour emoji font, which would otherwise draw those (↔, ♥, ✔) as pictures where the
// interface face lacks them. For text that is meant in one colour: symbols, kaomoji.
QFont textPresentation(QFont font);

} // namespace pastrelo::FontPreferences
