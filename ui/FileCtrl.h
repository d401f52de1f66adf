// The drive list and the directory list of the path dialog. The form makes their windows from
// its table (an owner-drawn combo box and list box of the classes below); these objects fill
// and paint them. The parent hands over the messages the platform sends it for them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/FileServices.h"
#include "ui/PathText.h"
#include "ui/Win32Api.h"

namespace chronoset::ui {

inline constexpr wchar_t DriveComboBoxClass[] = L"TDriveComboBox";
inline constexpr wchar_t DirectoryListBoxClass[] = L"TDirectoryListBox";

// Window styles the table gives the two controls.
inline constexpr DWORD DriveComboBoxStyle = CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
inline constexpr DWORD DirectoryListBoxStyle = LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_WANTKEYBOARDINPUT;

void RegisterFileControls(HINSTANCE instance);

// What the parent answers for an owner-drawn item's height before the objects exist: the
// platform asks while the windows are being made.
struct FileControlMetrics {
  int DriveFieldHeight = 13;  // the closed combo box is 6 pixels taller
  int DriveItemHeight = 16;
  int DirItemHeight = 16;
  int DriveListItems = 8;     // entries shown when dropped down
};
bool MeasureFileControlItem(const FileControlMetrics& metrics, MEASUREITEMSTRUCT& measure);

class TDriveComboBox {
 public:
  // The drive of the process's current directory, as the files report it.
  explicit TDriveComboBox(char initialDrive) : drive_(initialDrive) {}

  // Takes the window, lists the present drives and selects the drive (the change event runs).
  void Attach(HWND window, const FileControlMetrics& metrics);
  HWND Handle() const { return handle_; }

  char Drive() const { return drive_; }
  // Another letter (case ignored), or any when no entry is selected: lower case, its entry
  // selected where there is one, then the change event.
  void SetDrive(char letter);
  // No entry selected and `held` as the drive, without a change event: there is no drive to
  // go back to.
  void ShowNoDrive(char held);

  std::function<void()> OnChange;

  // WM_DRAWITEM and WM_COMMAND from the window; true when used.
  bool ParentMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  struct Entry {
    char Letter;
    UINT Type;
  };
  void BuildList();
  int IndexOf(char letter) const;
  void DrawItem(const DRAWITEMSTRUCT& draw) const;

  HWND handle_ = nullptr;
  char drive_;
  std::vector<Entry> entries_;
};

class TDirectoryListBox {
 public:
  // `driveDir` gives the system's current directory of a drive letter; by default the
  // platform's full path of "X:".
  explicit TDirectoryListBox(FileServices& files, std::function<std::string(char)> driveDir = {});

  // Takes the window and shows the process's current directory.
  void Attach(HWND window);
  HWND Handle() const { return handle_; }
  // The label that shows the directory, shortened to its width in its font.
  void SetDirLabel(HWND label);

  const std::string& Directory() const { return model_.Directory(); }
  char Drive() const { return model_.Drive(); }
  // Both move the process's current directory; a failure raises EInOutError.
  void SetDirectory(const std::string& path);
  void SetDrive(char letter);

  // WM_DRAWITEM, WM_COMMAND (double click) and WM_VKEYTOITEM (Enter); true when used, with
  // the message's answer in `result`.
  bool ParentMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

 private:
  void Fill();
  // Runs a change of directory; the list shows where it led, also when it failed half-way.
  template <class F>
  void Move(F move);
  void OpenHighlighted();
  void UpdateLabel();
  void DrawItem(const DRAWITEMSTRUCT& draw) const;

  DirectoryModel model_;
  HWND handle_ = nullptr;
  HWND label_ = nullptr;
};

}  // namespace chronoset::ui
