#pragma once
// The window system connection, made when the first window is needed.

class QApplication;

namespace platform::gui {

// The process's application object, created on first use. Without a display to
// connect to it prints one line on standard error and ends the process with status 1.
QApplication& application();

} // namespace platform::gui
