#pragma once

namespace pastrelo {

class PasteService;

// Lets the paste service hide the panel and reach the previous application through the
// application delegate (looked up at each paste; nothing while there is no delegate).
void connectPasteServiceToDelegate(PasteService& service);

} // namespace pastrelo
