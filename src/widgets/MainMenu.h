#pragma once

class QMainWindow;

namespace orvik {

// The menu bar: File with Quit, and Edit acting on the focused text field.
void buildMainMenu(QMainWindow* window);

}  // namespace orvik
