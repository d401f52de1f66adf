// The 32-bit edition's path dialog.
#include "editions/Editions.h"
#include "ui/PathLayout.h"

namespace chronoset::ui {

namespace {

// The dialog has no edit fields, so unlike the main window it needs only this one font.
constexpr FontDesc WindowFont{"MS Sans Serif", -11, false};

// Takes no parameter because OK and Cancel are both 24 pixels high and share the text offset 5,
// the value the main window uses for that height.
constexpr ButtonLook Win95Button() {
  ButtonLook look;
  look.Style = ButtonStyle::Win95;
  look.FocusDefault = true;
  look.FocusOutline = true;
  look.TextY = 5;
  return look;
}

using enum ControlClass;

// In tab order; the label sits inside the group box.
constexpr ControlDesc Controls[] = {
    {.Class = ComboBox, .Name = "DriveComboBox1", .Left = 8, .Top = 8, .Width = 160, .Height = 19, .TabOrder = 0,
     .Style = DriveComboBoxStyle, .WindowClass = DriveComboBoxClass},
    // Enter opens the highlighted directory; no button is the default.
    {.Class = ListBox, .Name = "DirectoryListBox1", .Left = 8, .Top = 36, .Width = 160, .Height = 196,
     .TabOrder = 1, .WantsReturn = true, .Style = DirectoryListBoxStyle, .WindowClass = DirectoryListBoxClass},
    {.Class = Button, .Name = "BtnOK", .Left = 176, .Top = 8, .Width = 80, .Height = 24, .Caption = "&OK",
     .TabOrder = 2, .ModalResult = IDOK, .Button = Win95Button()},
    {.Class = Button, .Name = "BtnCancel", .Left = 176, .Top = 44, .Width = 80, .Height = 24,
     .Caption = "&Cancel", .TabOrder = 3, .Cancel = true, .ModalResult = IDCANCEL, .Button = Win95Button()},
    {.Class = GroupBox, .Name = "GroupBoxPath", .Left = 8, .Top = 236, .Width = 252, .Height = 36,
     .Caption = "Current Path:", .TabOrder = 4},
    {.Class = Label, .Name = "LabelPath", .Left = 4, .Top = 16, .Width = 244, .Height = 13,
     .Parent = "GroupBoxPath", .AutoSize = false, .ShowAccelChar = false},
};

// Keeps the form and the list metrics together because they depend on each other: twelve directory
// rows of 16 take 192 of the list's 196 pixels. ActiveControl must match a Name in the table; it
// starts the focus in the directory list although the drive list comes first in tab order. The
// group box ends at 260 across and 272 down, inside the client area of 266 by 276.
constexpr PathLayout Layout{
    .Form =
        {
            .ClassName = L"TPathForm",
            .Caption = "Select Path",
            .ClientWidth = 266,
            .ClientHeight = 276,
            .Border = BorderStyle::Dialog,
            .SystemMenu = false,
            .MinimizeBox = true,
            .MaximizeBox = true,
            .ScreenCenter = true,
            .Font = WindowFont,
            .ActiveControl = "DirectoryListBox1",
            .Controls = Controls,
        },
    .Metrics = {.DriveFieldHeight = 13, .DriveItemHeight = 16, .DirItemHeight = 16, .DriveListItems = 8},
};

}  // namespace

// Callers get the form and its metrics through one reference to a constant, so nothing has to be
// freed and the two cannot come from different editions.
template <>
const PathLayout& PathFormLayout<Edition32>() {
  return Layout;
}

}  // namespace chronoset::ui
