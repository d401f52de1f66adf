#include "ui/Pform.h"

#include <commctrl.h>

#include "editions/Editions.h"
#include "ui/Mform.h"
#include "ui/MessageBox16.h"

namespace chronoset {

TPathForm* PathForm = nullptr;

namespace {

char FirstCharOf(const std::string& text) { return text.empty() ? '\0' : text[0]; }

// Every focusable control of the table, by name.
template <class F>
void ForEachFocusable(const ui::FormDesc& desc, F f) {
  for (const ui::ControlDesc& control : desc.Controls) {
    if (control.TabOrder >= 0 && control.Class != ui::ControlClass::GroupBox &&
        control.Class != ui::ControlClass::Label) {
      f(control.Name);
    }
  }
}

}  // namespace

TPathForm::TPathForm(FileServices& files, const ui::PathLayout& layout)
    : Form(layout.Form),
      DriveComboBox1(FirstCharOf(files.ReadCurrentDir())),
      DirectoryListBox1(files),
      files_(files),
      layout_(layout) {
  ui::RegisterFileControls(ui::Application::Instance().ModuleInstance());
}

void TPathForm::FormCreate() {
  ForEachFocusable(layout_.Form, [this](const char* name) {
    if (HWND control = Control(name)) SetWindowSubclass(control, FocusWatch, 1, reinterpret_cast<DWORD_PTR>(this));
  });
  DirectoryListBox1.Attach(Control("DirectoryListBox1"));
  DirectoryListBox1.SetDirLabel(Control("LabelPath"));
  DriveComboBox1.OnChange = [this] { DriveComboBox1Change(); };
  // Lists the drives and selects the list's drive, which runs the drive test once.
  DriveComboBox1.Attach(Control("DriveComboBox1"), layout_.Metrics);
}

int TPathForm::ShowModal() {
  const int result = ui::Application::Instance().ShowModal(*this);
  if (!closeRan_) FormClose();
  return result;
}

void TPathForm::FormClose() {
  closeRan_ = true;
  // Closed by Esc or an accelerator while the drive list had the focus: no exit event came.
  errorMode_.Close(files_);
  // A list that could not name its directory hands nothing back.
  if (ModalResult() == IDOK && !DirectoryListBox1.Directory().empty()) {
    if (ui::Form* mainForm = ui::Application::Instance().MainForm()) {
      mainForm->SetText("EditPath", DirectoryListBox1.Directory());
    }
  }
}

void TPathForm::DriveComboBox1Enter() {
  SavedDrive = DirectoryListBox1.Drive();
  errorMode_.Enter(files_);
}

void TPathForm::DriveComboBox1Exit() { errorMode_.Exit(files_); }

void TPathForm::DriveComboBox1Change() {
  const char letter = DriveComboBox1.Drive();
  // Not a letter (a directory given by server and share): there is nothing to ask about.
  const bool readable = ui::IsDriveLetter(letter) && files_.DriveTotalSize(ui::DriveNumberOf(letter)) != -1;
  if (!readable) {
    ::MessageBeep(MB_ICONHAND);
    ui::EditionMessageBox<Edition>(MessageKind::Error, std::string("Access Error on Drive ") + letter + ":" + " !");
    if (ui::IsDriveLetter(SavedDrive)) {
      DriveComboBox1.SetDrive(SavedDrive);
    } else {
      // No good drive yet to go back to: no entry selected, and no second test.
      DriveComboBox1.ShowNoDrive(DirectoryListBox1.Drive());
    }
    return;
  }
  SavedDrive = letter;
  DirectoryListBox1.SetDrive(letter);
  RedrawWindow(DirectoryListBox1.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void TPathForm::FocusArrived(HWND control) {
  if (control == activeControl_) return;
  const HWND former = activeControl_;
  activeControl_ = control;
  if (former && former == DriveComboBox1.Handle()) DriveComboBox1Exit();
  if (control == DriveComboBox1.Handle()) DriveComboBox1Enter();
}

LRESULT CALLBACK TPathForm::FocusWatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR form) {
  if (message == WM_SETFOCUS) {
    try {
      reinterpret_cast<TPathForm*>(form)->FocusArrived(window);
    } catch (...) {
      ui::ReportException();
    }
  } else if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(window, FocusWatch, 1);
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT TPathForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MEASUREITEM:
      if (ui::MeasureFileControlItem(layout_.Metrics, *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return TRUE;
      break;
    case WM_DRAWITEM:
    case WM_COMMAND:
    case WM_VKEYTOITEM: {
      if (DriveComboBox1.ParentMessage(message, wParam, lParam)) return TRUE;
      LRESULT result = 0;
      if (DirectoryListBox1.ParentMessage(message, wParam, lParam, result)) return result;
      break;
    }
    default:
      break;
  }
  return Form::HandleMessage(message, wParam, lParam);
}

void SelectPathDialog(TMainForm& mainForm) {
  TPathForm form(mainForm.Files(), ui::PathFormLayout<Edition>());
  PathForm = &form;
  try {
    form.Create(mainForm.Handle());
    form.ShowModal();
  } catch (...) {
    PathForm = nullptr;
    throw;
  }
  PathForm = nullptr;
}

namespace {

// Select opens this dialog once the unit is part of the program.
[[maybe_unused]] const bool selectInstalled = (TMainForm::SelectPath = SelectPathDialog, true);

}  // namespace

}  // namespace chronoset
