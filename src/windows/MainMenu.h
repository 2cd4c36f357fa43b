#pragma once

class QMainWindow;

namespace orvik {

// The menu bar: File with Quit, whose shortcut works in every window of the
// program, and Edit acting on the focused text field, each item enabled only
// while it can.
void buildMainMenu(QMainWindow* window);

}  // namespace orvik
