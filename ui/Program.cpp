// Program entry: settings, application object, main window, message loop.
#include "engine/win32/Win32FileServices.h"
#include "engine/win32/Win32LocaleClock.h"
#include "ui/Mform.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  using namespace chronoset;
  ui::Application& app = ui::Application::Instance();
  app.Initialize(instance);
  app.SetTitle(AppTitle);
  try {
    // These locals must outlive RunMainForm: the change handler below captures clock and settings
    // by reference and would otherwise be left with dangling references.
    win32::Win32FileServices files;
    win32::Win32LocaleClock clock;
    DateTimeSettings settings;
    LoadDateTimeSettings(clock, settings);
    app.SetSettingsChangeHandler([&] { ReloadDateTimeSettings(clock, settings); });
    DateTimeText<Edition> text(settings, clock);

    RunMainForm(files, text, showCommand);
  } catch (...) {
    // The block's locals are already destroyed here, so only app, declared outside the try, is
    // used.
    app.HandleException();
    return 1;
  }
  return 0;
}
