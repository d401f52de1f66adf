// The 16-bit edition's main window: no copy options, a bold window font and 3.1 buttons.
#include "editions/Editions.h"
#include "ui/MainLayout.h"

namespace chronoset::ui {

namespace {

// Bold text runs wider than the regular face, so the label and check box widths in the table
// depend on this flag: "New &Date:" gets 61 here against 51 in the 32-bit table. Another face or
// size means measuring those widths again.
constexpr FontDesc WindowFont{"MS Sans Serif", -11, true};
// The edit entries hold this constant's address, which a constexpr table can do only because the
// object has static storage.
constexpr FontDesc EditFont{"MS Sans Serif", -13, false};

// The text offset goes with the button's height: the 22-pixel Select button passes 4, the 24-pixel
// Change and Exit buttons pass 5. Fields not set here keep the defaults of ButtonLook.
constexpr ButtonLook Win31Button(int textY) {
  ButtonLook look;
  look.Style = ButtonStyle::Win31;
  look.TextY = textY;
  return look;
}

// Starts from the plain look, so a change of style reaches this button too, and adds one picture
// name for each of the up, down and disabled states.
constexpr ButtonLook NowButton() {
  ButtonLook look = Win31Button(-4);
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
    {.Class = Edit, .Name = "EditPath", .Left = 8, .Top = 84, .Width = 220, .Height = 24, .TabOrder = 3,
     .Font = &EditFont},
    {.Class = CheckBox, .Name = "CheckRecurseSubDir", .Left = 8, .Top = 114, .Width = 152, .Height = 17,
     .Caption = "&Recurse Subdirectories", .TabOrder = 4},
    {.Class = Button, .Name = "BtnSelect", .Left = 164, .Top = 112, .Width = 64, .Height = 22,
     .Caption = "&Select ...", .TabOrder = 5, .Button = Win31Button(4)},
    {.Class = Edit, .Name = "EditWildcard", .Left = 60, .Top = 138, .Width = 96, .Height = 24, .TabOrder = 6,
     .Font = &EditFont},
    {.Class = Button, .Name = "BtnChange", .Left = 28, .Top = 172, .Width = 80, .Height = 24,
     .Caption = "&Change", .TabOrder = 7, .Default = true, .Button = Win31Button(5)},
    {.Class = Button, .Name = "BtnExit", .Left = 128, .Top = 172, .Width = 80, .Height = 24, .Caption = "E&xit",
     .TabOrder = 8, .Button = Win31Button(5)},
    // Widths of the bold font.
    {.Class = Label, .Name = "LabelDate", .Left = 8, .Top = 8, .Width = 61, .Height = 13,
     .Caption = "New &Date:", .FocusControl = "EditDate"},
    {.Class = Label, .Name = "LabelTime", .Left = 148, .Top = 8, .Width = 61, .Height = 13,
     .Caption = "New &Time:", .FocusControl = "EditTime"},
    {.Class = Label, .Name = "LabelPath", .Left = 8, .Top = 68, .Width = 56, .Height = 13,
     .Caption = "D&irectory:", .FocusControl = "EditPath"},
    {.Class = Label, .Name = "LabelWilcard", .Left = 8, .Top = 142, .Width = 48, .Height = 13,
     .Caption = "&Wilcard:", .FocusControl = "EditWildcard"},
    {.Class = Bevel, .Name = "Bevel1", .Left = 8, .Top = 60, .Width = 220, .Height = 2,
     .Bevel = {BevelShape::TopLine, true}},
};

// The client size follows from the table: 8 + 220 + 8 gives the width of 236, and the lowest
// buttons end at 172 + 24 = 196, which with a margin of 8 gives 204. Moving those controls means
// redoing the sums.
constexpr FormDesc Layout{
    .ClassName = L"TMainForm",
    .Caption = "Chronoset",
    .ClientWidth = 236,
    .ClientHeight = 204,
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

// The primary template is only declared, so asking for an edition that has no specialization fails
// at link time.
template <>
const FormDesc& MainLayout<Edition16>() {
  return Layout;
}

}  // namespace chronoset::ui
