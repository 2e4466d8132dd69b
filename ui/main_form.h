// Builds the "MAIN" form (resources/main.ui) onto the main window's client
// widget, converted from dialog units. Kept apart from the window's code
// because uic's generated namespace clashes with the core's Front() accessor.
// UI thread only.
#pragma once

class QListWidget;
class QMenuBar;
class QWidget;

struct MainFormParts {
  QMenuBar* menuBar;  // menu 102; taken out of the client by the window
  QListWidget* list;  // control 1002
};

// Sets up the form on client and gives its parts. The menu bar is still a
// child of client: the caller re-homes it before the geometry is converted.
MainFormParts SetupMainForm(QWidget* client);
