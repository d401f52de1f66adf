// The path selection dialog: a drive list and a directory list; OK writes the directory into
// the main window's directory field.
#pragma once

#include <cstdint>
#include <string>

#include "engine/FileServices.h"
#include "ui/FileCtrl.h"
#include "ui/Forms.h"
#include "ui/PathLayout.h"

namespace chronoset {

class TMainForm;

class TPathForm : public ui::Form {
 public:
  TPathForm(FileServices& files, const ui::PathLayout& layout);

  // Shows the dialog modally over its owner; FormClose has run when it returns.
  int ShowModal();

  ui::TDriveComboBox DriveComboBox1;
  ui::TDirectoryListBox DirectoryListBox1;

  void FormClose() override;
  void DriveComboBox1Change();
  void DriveComboBox1Enter();
  void DriveComboBox1Exit();

 protected:
  void FormCreate() override;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // The enter and exit events follow the focus between the dialog's own controls only: a
  // message box taking the focus and giving it back raises neither.
  static LRESULT CALLBACK FocusWatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR form);
  void FocusArrived(HWND control);

  FileServices& files_;
  const ui::PathLayout& layout_;
  char SavedDrive = '\0';
  ui::CriticalErrorMode errorMode_;  // holds SavedErrorMode
  HWND activeControl_ = nullptr;
  bool closeRan_ = false;
};

// The dialog while it is open.
extern TPathForm* PathForm;

// The Select command: create, show modally, destroy.
void SelectPathDialog(TMainForm& mainForm);

}  // namespace chronoset
