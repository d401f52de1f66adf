// Program entry of the 16-bit edition: the DOS layer, the WIN.INI settings read once, the
// main window and the message loop.
#include "editions/IntlSettings16.h"
#include "editions/win32/DosFileServices.h"
#include "editions/win32/DosLocaleClock.h"
#include "editions/win32/WinIniProfileReader.h"
#include "ui/Mform.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  using namespace chronoset;
  ui::Application& app = ui::Application::Instance();
  app.Initialize(instance);
  app.SetTitle(AppTitle);
  try {
    DosFileServices files;
    DosLocaleClock clock;
    DateTimeSettings settings;
    // Read once: a change of "intl" while the program runs takes effect at its next start, so
    // no settings-change handler is installed.
    WinIniProfileReader profile;
    LoadDateTimeSettings16(profile, settings);
    DateTimeText<Edition> text(settings, clock);

    RunMainForm(files, text, showCommand);
  } catch (...) {
    app.HandleException();
    return 1;
  }
  return 0;
}
