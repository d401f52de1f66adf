// The form layer: windows made from a table of their controls, and the application object
// with its message loop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ui/RunWindow.h"
#include "ui/ToxButton.h"
#include "ui/Win32Api.h"

namespace chronoset::ui {

struct FontDesc {
  const char* Name = "MS Sans Serif";
  int Height = -11;  // pixels; negative: the character height without internal leading
  bool Bold = false;
};

// Window classes of the controls, named after the components they stand for.
enum class ControlClass { Edit, Label, CheckBox, Bevel, GroupBox, Button, ComboBox, ListBox };

enum class BevelShape { TopLine, BottomLine, Box };
struct BevelLook {
  BevelShape Shape = BevelShape::TopLine;
  bool Raised = false;
};

struct ControlDesc {
  ControlClass Class;
  const char* Name;
  int Left, Top, Width, Height;  // pixels within the parent's client area
  const char* Caption = "";
  int TabOrder = -1;                     // -1: the Tab key never stops here
  const FontDesc* Font = nullptr;        // null: the form's font
  const char* FocusControl = nullptr;    // a label's accelerator focuses this control
  const char* Parent = nullptr;          // a group box that holds the control; null: the form
  bool Default = false;                  // Enter in a control that is not a button presses it
  bool Cancel = false;                   // Esc presses it
  int ModalResult = 0;                   // pressing it ends a modal showing with this result
  bool AutoSize = true;                  // a label: as wide as its caption and one line high
  bool ShowAccelChar = true;             // false: an ampersand is shown as it is
  bool Ctl3D = true;                     // an edit field or list: false gives a flat 1-pixel border
  bool WantsReturn = false;              // Enter goes to the control, not to the default button
  bool Checked = false;
  ButtonLook Button = {};
  BevelLook Bevel = {};
  DWORD Style = 0;                       // further window styles of the class
  const wchar_t* WindowClass = nullptr;  // a class registered elsewhere, in place of Class's
};

enum class BorderStyle { Single, Dialog };

struct FormDesc {
  const wchar_t* ClassName;
  const char* Caption;
  int ClientWidth, ClientHeight;
  BorderStyle Border = BorderStyle::Single;
  bool SystemMenu = true, MinimizeBox = false, MaximizeBox = false;
  bool ScreenCenter = true;
  FontDesc Font = {};
  const wchar_t* Icon = nullptr;        // icon resource
  const char* ActiveControl = nullptr;  // null: the first in tab order
  std::span<const ControlDesc> Controls;
};

class Form {
 public:
  explicit Form(const FormDesc& desc);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Makes the window and its controls, then runs FormCreate. The window stays hidden.
  void Create(HWND owner = nullptr);
  HWND Handle() const { return handle_; }
  const FormDesc& Desc() const { return desc_; }

  // Null when the form has no such control.
  HWND Control(std::string_view name) const;
  std::string Text(std::string_view name) const;
  void SetText(std::string_view name, std::string_view text);
  bool Checked(std::string_view name) const;
  // Gives the control the focus; an edit field then has its whole text selected.
  void FocusControl(HWND control);
  void OnClick(std::string_view name, std::function<void()> handler);

  void SetCaption(std::string_view caption);
  // Minimises at once; the first Show keeps the window minimised.
  void Minimize();
  void Show();
  void Close();
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result) { modalResult_ = result; }

  // The keyboard interface of the form: Tab order, accelerators, default and cancel button.
  // True when the message was used up.
  bool PreTranslateMessage(const MSG& message);

  static Form* FromHandle(HWND window);

 protected:
  virtual void FormCreate() {}
  virtual void FormClose() {}
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  struct Item {
    const ControlDesc* Desc;
    HWND Handle;
  };
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControl(const ControlDesc& desc, int id);
  const Item* ItemOf(HWND window) const;
  const Item* FindItem(std::string_view name) const;
  bool Focusable(const Item& item) const;
  void MoveFocus(bool backwards);
  void FocusFirst();
  bool PressAccelerator(wchar_t letter);
  void Press(const Item& item);
  void OnCommand(WPARAM wParam, LPARAM lParam);

  const FormDesc& desc_;
  HWND handle_ = nullptr;
  std::vector<Item> items_;
  std::vector<std::size_t> tabOrder_;
  std::map<int, std::function<void()>> clickHandlers_;
  HWND lastFocus_ = nullptr;
  HFONT font_ = nullptr;
  bool minimized_ = false;
  bool shown_ = false;
  int modalResult_ = 0;
};

// What a message hook does with a queued message: set `handled` to drop it.
using MessageHook = std::function<void(MSG& message, bool& handled)>;

class Application {
 public:
  static Application& Instance();

  void Initialize(HINSTANCE instance);
  HINSTANCE ModuleInstance() const { return instance_; }
  void SetTitle(std::string title) { title_ = std::move(title); }
  const std::string& Title() const { return title_; }

  // Every message taken from the queue is offered here first, also inside the platform's
  // modal loops of message boxes and menus.
  void SetMessageHook(MessageHook hook);
  void SetSettingsChangeHandler(std::function<void()> handler) { settingsChanged_ = std::move(handler); }
  void SettingsChanged();

  // Shows the main form and runs the loop until the application is told to end.
  void Run(Form& mainForm);
  Form* MainForm() const { return mainForm_; }
  // Dispatches every pending message.
  void ProcessMessages();
  int ShowModal(Form& form);
  void Terminate();
  bool Terminated() const { return terminated_; }

  void MessageBox(MessageKind kind, std::string_view text);
  // A box with Yes and No, No the default; true for Yes.
  bool AskYesNo(MessageKind kind, std::string_view text);
  // The default report of an exception nobody caught; call it inside a catch block.
  void HandleException();
  void ShowException(std::string_view message);

  void SetScreenCursor(Cursor cursor);
  Cursor ScreenCursor() const { return screenCursor_; }

  HFONT Font(const FontDesc& desc);

 private:
  Application() = default;
  void Dispatch(MSG& message);
  bool OfferToHook(MSG& message);
  HWND BoxOwner() const;
  static LRESULT CALLBACK MessageFilter(int code, WPARAM wParam, LPARAM lParam);

  HINSTANCE instance_ = nullptr;
  std::string title_;
  MessageHook hook_;
  HHOOK filter_ = nullptr;
  std::function<void()> settingsChanged_;
  Form* mainForm_ = nullptr;
  bool terminated_ = false;
  Cursor screenCursor_ = Cursor::Default;
  std::map<std::tuple<std::string, int, bool>, HFONT> fonts_;
};

// Window procedures end in this when a C++ exception reaches them.
void ReportException() noexcept;

}  // namespace chronoset::ui
