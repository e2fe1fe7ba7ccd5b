// The window entry of TallymateSrv: called by main() when the tool starts without arguments.
#pragma once

namespace tmx::ui {

// Creates the application, runs the start-up (catalogue, table files, settings, login, navigators),
// shows the main window and runs the event loop until it closes. Returns the process exit status:
// 0 after a normal end, also when the login was cancelled.
int runWindow(int argc, char** argv);

}  // namespace tmx::ui
