#pragma once

namespace pastrelo::FontPreferences {

// Makes this process's font configuration the system's with the program's preference added
// (resources/fontconfig/colour-emoji.conf: emoji in colour in the default sans-serif face).
// Affects only this process: nothing is written and no environment variable is set, so the
// programs it starts keep the user's configuration. Call it before any text is laid out;
// main() calls it before the application object exists. Returns false, leaving the system's
// configuration in place, when the preference cannot be loaded.
bool install();

} // namespace pastrelo::FontPreferences
