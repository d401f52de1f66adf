// The 32-bit edition's main window.
#include "editions/Editions.h"
#include "ui/MainLayout.h"

namespace chronoset::ui {

namespace {

// The regular face lets the captions take less room than in the bold 16-bit table: 39 against 48
// for "&Wilcard:", 140 against 152 for the Recurse check box. Setting the bold flag here would
// call for the wider figures.
constexpr FontDesc WindowFont{"MS Sans Serif", -11, false};
constexpr FontDesc EditFont{"MS Sans Serif", -13, false};

// Besides the style, this look turns on the two focus flags, which the 16-bit look leaves at their
// defaults. The caller passes the text offset because the heights differ: 3 for the 22-pixel
// Select button, 5 for the 24-pixel Change and Exit buttons.
constexpr ButtonLook Win95Button(int textY) {
  ButtonLook look;
  look.Style = ButtonStyle::Win95;
  look.FocusDefault = true;
  look.FocusOutline = true;
  look.TextY = textY;
  return look;
}

// Takes the focus flags from the common look and overrides only what the picture needs. The 40 by
// 40 button is the one entry of the table that carries pictures.
constexpr ButtonLook NowButton() {
  ButtonLook look = Win95Button(-4);
  look.PictureY = 4;
  look.PictureUp = NowUpPicture;
  look.PictureDown = NowDownPicture;
  look.PictureDisabled = NowDisabledPicture;
  return look;
}

using enum ControlClass;

// In tab order, then the controls that take no focus.
constexpr ControlDesc Controls[] = {
    {.Class = Edit, .Name = "EditDate", .Left = 8, .Top = 24, .Width = 80, .Height = 24, .TabOrder = 0,
     .Font = &EditFont},
    {.Class = Button, .Name = "BtnNow", .Left = 98, .Top = 8, .Width = 40, .Height = 40, .Caption = "&Now",
     .TabOrder = 1, .Button = NowButton()},
    {.Class = Edit, .Name = "EditTime", .Left = 148, .Top = 24, .Width = 80, .Height = 24, .TabOrder = 2,
     .Font = &EditFont},
    {.Class = CheckBox, .Name = "CheckCreateDate", .Left = 8, .Top = 52, .Width = 200, .Height = 17,
     .Caption = "Change &File-Creation Date also", .TabOrder = 3},
    {.Class = CheckBox, .Name = "CheckAccessDate", .Left = 8, .Top = 70, .Width = 200, .Height = 17,
     .Caption = "Change File-Last &Access Date also", .TabOrder = 4},
    {.Class = Edit, .Name = "EditPath", .Left = 8, .Top = 116, .Width = 220, .Height = 24, .TabOrder = 5,
     .Font = &EditFont},
    {.Class = CheckBox, .Name = "CheckRecurseSubDir", .Left = 8, .Top = 146, .Width = 140, .Height = 17,
     .Caption = "&Recurse Subdirectories", .TabOrder = 6},
    {.Class = Button, .Name = "BtnSelect", .Left = 164, .Top = 144, .Width = 64, .Height = 22,
     .Caption = "&Select ...", .TabOrder = 7, .Button = Win95Button(3)},
    {.Class = Edit, .Name = "EditWildcard", .Left = 60, .Top = 170, .Width = 96, .Height = 24, .TabOrder = 8,
     .Font = &EditFont},
    {.Class = Button, .Name = "BtnChange", .Left = 28, .Top = 204, .Width = 80, .Height = 24,
     .Caption = "&Change", .TabOrder = 9, .Default = true, .Button = Win95Button(5)},
    {.Class = Button, .Name = "BtnExit", .Left = 128, .Top = 204, .Width = 80, .Height = 24, .Caption = "E&xit",
     .TabOrder = 10, .Button = Win95Button(5)},
    {.Class = Label, .Name = "LabelDate", .Left = 8, .Top = 8, .Width = 51, .Height = 13,
     .Caption = "New &Date:", .FocusControl = "EditDate"},
    {.Class = Label, .Name = "LabelTime", .Left = 148, .Top = 8, .Width = 51, .Height = 13,
     .Caption = "New &Time:", .FocusControl = "EditTime"},
    {.Class = Label, .Name = "LabelPath", .Left = 8, .Top = 100, .Width = 45, .Height = 13,
     .Caption = "D&irectory:", .FocusControl = "EditPath"},
    {.Class = Label, .Name = "LabelWilcard", .Left = 8, .Top = 174, .Width = 39, .Height = 13,
     .Caption = "&Wilcard:", .FocusControl = "EditWildcard"},
    {.Class = Bevel, .Name = "Bevel1", .Left = 8, .Top = 92, .Width = 220, .Height = 2,
     .Bevel = {BevelShape::TopLine, true}},
};

// The two date check boxes at 52 and 70 push the rest down by 32 against the 16-bit table: the
// bevel goes from 60 to 92 and the buttons from 172 to 204. The height grows by the same amount,
// 204 + 24 + 8 = 236, while the width stays 8 + 220 + 8.
constexpr FormDesc Layout{
    .ClassName = L"TMainForm",
    .Caption = "Chronoset",
    .ClientWidth = 236,
    .ClientHeight = 236,
    .Border = BorderStyle::Single,
    .SystemMenu = true,
    .MinimizeBox = true,
    .MaximizeBox = false,
    .ScreenCenter = true,
    .Font = WindowFont,
    .Icon = MainIconName,
    .Controls = Controls,
};

}  // namespace

// The main window's code finds controls by the Name strings of this table, so renaming an entry
// means changing the matching string there; the compiler does not notice a mismatch.
template <>
const FormDesc& MainLayout<Edition32>() {
  // The table is a namespace constant, so the reference stays valid for as long as the program
  // runs.
  return Layout;
}

}  // namespace chronoset::ui
