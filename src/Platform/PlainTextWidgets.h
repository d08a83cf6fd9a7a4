#pragma once

class QWidget;

namespace pastrelo {

// Every label in a window shows its text as typed, never as markup, and opens no link. Our
// message boxes carry other programs' words (names, paths, feed texts), and QLabel's automatic
// format would draw "<img src=…>" as a picture it fetches; QMessageBox's informative label has
// no format setting of its own. Call it after the texts are set.
void setPlainTextOnly(QWidget& window);

} // namespace pastrelo
