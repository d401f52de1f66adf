/*
 * Builds a top-level window and its child controls from a descriptor table, then runs its keyboard
 * handling and message dispatch. Create makes the window, then the controls in table order, then
 * the tab order, and calls FormCreate last. Messages arrive at the static WindowProc, which finds
 * the object through a map keyed by window handle and passes them to HandleMessage. Keystrokes
 * come earlier, through PreTranslateMessage, which moves the focus or clicks a button; clicks end
 * in OnCommand. The items hold pointers into the descriptor, so the descriptor and its control
 * table must outlive the form.
 */
#include <algorithm>

#include "ui/Controls.h"
#include "ui/Forms.h"
#include "ui/WinText.h"

namespace chronoset::ui {

namespace {

constexpr int FirstControlId = 1000;

// An entry is added on WM_NCCREATE and removed on WM_NCDESTROY or in the destructor. Between those
// points a window handle leads to a live Form. The function-local static is built on first use, so
// start-up order does not matter.
std::map<HWND, Form*>& Forms() {
  static std::map<HWND, Form*> forms;
  return forms;
}

bool TakesFocus(ControlClass controlClass) {
  switch (controlClass) {
    case ControlClass::Label:
    case ControlClass::Bevel:
    case ControlClass::GroupBox: return false;
    default: return true;
  }
}

// The accelerator letter of a caption: the character after a single ampersand.
wchar_t AcceleratorOf(const std::wstring& caption) {
  // A doubled ampersand is a literal one, so both characters are skipped. "Save && &Quit" passes
  // the pair at 5 and 6 and yields Q from the ampersand at 8. The bound i + 1 leaves out an
  // ampersand at the very end, which has no letter after it.
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    if (caption[i + 1] != L'&') return caption[i + 1];
    ++i;
  }
  return 0;
}

// CharUpperW treats a pointer whose high part is zero as a single character and returns the
// converted character the same way, so no string is read here.
wchar_t Upper(wchar_t c) {
  return static_cast<wchar_t>(reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(c))));
}

bool IsEditField(HWND window) {
  // A class name longer than 15 characters is cut to fit, and the cut name cannot equal either of
  // the two short names.
  wchar_t name[16];
  return GetClassNameW(window, name, 16) && (lstrcmpiW(name, L"TEdit") == 0 || lstrcmpiW(name, L"Edit") == 0);
}

}  // namespace

Form::Form(const FormDesc& desc) : desc_(desc) {}

Form::~Form() {
  if (handle_) {
    // The map entry goes first, because DestroyWindow sends messages at once and the derived part
    // of the object is already gone. Without an entry WindowProc gives those messages to the
    // default procedure.
    Forms().erase(handle_);
    HWND window = handle_;
    handle_ = nullptr;
    DestroyWindow(window);
  }
}

Form* Form::FromHandle(HWND window) {
  const auto found = Forms().find(window);
  return found == Forms().end() ? nullptr : found->second;
}

void Form::Create(HWND owner) {
  Application& app = Application::Instance();
  HINSTANCE instance = app.ModuleInstance();
  RegisterControlClasses(instance);

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // Forms that share a class name register it once; later ones find it here. The size is set again
  // after a failed lookup because RegisterClassExW needs it.
  if (!GetClassInfoExW(instance, desc_.ClassName, &wc)) {
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    if (desc_.Icon) wc.hIcon = LoadIconW(instance, desc_.Icon);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = desc_.ClassName;
    RegisterClassExW(&wc);
  }

  DWORD style = WS_CAPTION | WS_CLIPCHILDREN;
  DWORD exStyle = 0;
  // A dialog border takes no account of SystemMenu, MinimizeBox or MaximizeBox. For the other
  // border the two boxes also need SystemMenu, since the platform shows them only beside a system
  // menu.
  if (desc_.Border == BorderStyle::Dialog) {
    style |= WS_POPUP;
    exStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
  } else {
    style |= WS_OVERLAPPED;
    if (desc_.SystemMenu) style |= WS_SYSMENU;
    if (desc_.SystemMenu && desc_.MinimizeBox) style |= WS_MINIMIZEBOX;
    if (desc_.SystemMenu && desc_.MaximizeBox) style |= WS_MAXIMIZEBOX;
  }
  // The client area is exact in pixels; the frame grows around it.
  RECT frame{0, 0, desc_.ClientWidth, desc_.ClientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  if (desc_.ScreenCenter) {
    // Centres the outer frame, not the client area: a frame 400 wide on a screen 1920 wide starts
    // at 760.
    x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  }
  // WM_NCCREATE and later creation messages are handled inside this call, so WindowProc sets
  // handle_ before the assignment does. The last argument carries the object to it.
  handle_ = CreateWindowExW(exStyle, desc_.ClassName, Widen(desc_.Caption).c_str(), style, x, y, width, height,
                            owner, nullptr, instance, this);
  if (!handle_) return;
  SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(app.Font(desc_.Font)), FALSE);

  items_.reserve(desc_.Controls.size());
  for (std::size_t i = 0; i < desc_.Controls.size(); ++i) {
    CreateControl(desc_.Controls[i], FirstControlId + static_cast<int>(i));
  }
  // Holds indices into items_, in one order for the whole form, also across group boxes. Items
  // with TabOrder 2, 0, 1 give the indices 1, 2, 0; the stable sort keeps table order for equal
  // values.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].Desc->TabOrder >= 0 && TakesFocus(items_[i].Desc->Class)) tabOrder_.push_back(i);
  }
  std::stable_sort(tabOrder_.begin(), tabOrder_.end(), [this](std::size_t a, std::size_t b) {
    return items_[a].Desc->TabOrder < items_[b].Desc->TabOrder;
  });
  // Accelerators stay underlined whatever the keyboard cues setting says.
  SendMessageW(handle_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL | UISF_HIDEFOCUS), 0);
  // Runs last, so an override can already look up controls by name and attach click handlers.
  FormCreate();
}

void Form::CreateControl(const ControlDesc& desc, int id) {
  Application& app = Application::Instance();
  HWND parent = handle_;
  if (desc.Parent) {
    // The holder is looked up among the controls made so far, so a group box must stand before its
    // contents in the table. If it is not found, the control becomes a direct child of the form.
    if (const Item* holder = FindItem(desc.Parent)) parent = holder->Handle;
  }
  DWORD style = StyleOf(desc);
  if (desc.TabOrder >= 0 && TakesFocus(desc.Class)) style |= WS_TABSTOP;
  // Lives on the stack, so the button's window procedure has to copy what it needs while
  // CreateWindowExW runs. The bevel and label pointers lead into the table and stay valid longer.
  ToxButtonCreate button{desc.Button, desc.Default};
  void* createParam = nullptr;
  if (desc.Class == ControlClass::Button) createParam = &button;
  if (desc.Class == ControlClass::Bevel) createParam = const_cast<BevelLook*>(&desc.Bevel);
  if (desc.Class == ControlClass::Label) createParam = const_cast<bool*>(&desc.AutoSize);
  const wchar_t* windowClass = desc.WindowClass ? desc.WindowClass : WindowClassOf(desc.Class);
  HWND control = CreateWindowExW(ExStyleOf(desc), windowClass, Widen(desc.Caption).c_str(), style, desc.Left,
                                 desc.Top, desc.Width, desc.Height, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), app.ModuleInstance(),
                                 createParam);
  if (!control) return;
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(app.Font(desc.Font ? *desc.Font : desc_.Font)),
               FALSE);
  if (desc.Class == ControlClass::CheckBox && desc.Checked) SendMessageW(control, BM_SETCHECK, BST_CHECKED, 0);
  if (desc.Class == ControlClass::Label) {
    // Labels go to the bottom of the stacking order, so a label that overlaps another control lies
    // beneath it.
    SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  items_.push_back({&desc, control});
}

// Climbs from the innermost window outwards, so a control in a group box is found before the box
// itself. Gives null for the form's own window, for null and for windows outside the table.
const Form::Item* Form::ItemOf(HWND window) const {
  // A control may be made of windows of its own, such as a combo box's edit field.
  for (; window && window != handle_; window = GetParent(window)) {
    for (const Item& item : items_) {
      if (item.Handle == window) return &item;
    }
  }
  return nullptr;
}

const Form::Item* Form::FindItem(std::string_view name) const {
  for (const Item& item : items_) {
    if (name == item.Desc->Name) return &item;
  }
  return nullptr;
}

HWND Form::Control(std::string_view name) const {
  const Item* item = FindItem(name);
  return item ? item->Handle : nullptr;
}

std::string Form::Text(std::string_view name) const {
  HWND control = Control(name);
  return control ? ReadText(control) : std::string();
}

void Form::SetText(std::string_view name, std::string_view text) {
  if (HWND control = Control(name)) WriteText(control, text);
}

bool Form::Checked(std::string_view name) const {
  HWND control = Control(name);
  return control && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Handlers are kept by control id, and a second call for the same control replaces the first.
// Before Create there are no items, so the call then has no effect; FormCreate is the earliest
// point for it.
void Form::OnClick(std::string_view name, std::function<void()> handler) {
  if (const Item* item = FindItem(name)) {
    clickHandlers_[GetDlgCtrlID(item->Handle)] = std::move(handler);
  }
}

void Form::FocusControl(HWND control) {
  if (!control) return;
  SetFocus(control);
  lastFocus_ = control;
  if (IsEditField(control)) SendMessageW(control, EM_SETSEL, 0, -1);
}

void Form::SetCaption(std::string_view caption) { WriteText(handle_, caption); }

void Form::Minimize() {
  ShowWindow(handle_, SW_MINIMIZE);
  minimized_ = true;
}

void Form::Show() {
  // Only the first Show honours an earlier Minimize. Once shown_ is set, a further Show restores
  // the window to its normal size.
  if (shown_ || !minimized_) {
    ShowWindow(handle_, SW_SHOWNORMAL);
  } else {
    ShowWindow(handle_, SW_SHOWMINNOACTIVE);
  }
  shown_ = true;
  UpdateWindow(handle_);
}

// Posted rather than sent, so a handler that calls this finishes before WM_CLOSE is handled.
void Form::Close() { PostMessageW(handle_, WM_CLOSE, 0, 0); }

// Visibility and enabling are checked at the time of use, because they can change after tabOrder_
// was built.
bool Form::Focusable(const Item& item) const {
  return item.Desc->TabOrder >= 0 && TakesFocus(item.Desc->Class) && IsWindowVisible(item.Handle) &&
         IsWindowEnabled(item.Handle);
}

void Form::FocusFirst() {
  if (desc_.ActiveControl) {
    if (const Item* item = FindItem(desc_.ActiveControl); item && Focusable(*item)) {
      FocusControl(item->Handle);
      return;
    }
  }
  for (const std::size_t index : tabOrder_) {
    if (Focusable(items_[index])) {
      FocusControl(items_[index].Handle);
      return;
    }
  }
}

void Form::MoveFocus(bool backwards) {
  if (tabOrder_.empty()) return;
  const Item* current = ItemOf(GetFocus());
  // Without a current tab stop the start is chosen so that the first step lands on an end. With
  // three stops, forwards starts at 2 and (2 + 1) % 3 gives 0, the first; backwards starts at 0
  // and (0 + 3 - 1) % 3 gives 2, the last.
  std::size_t position = backwards ? 0 : tabOrder_.size() - 1;
  for (std::size_t i = 0; i < tabOrder_.size(); ++i) {
    if (current && &items_[tabOrder_[i]] == current) position = i;
  }
  const std::size_t count = tabOrder_.size();
  // Tries each stop once and the current one last, so the loop ends even when nothing can take the
  // focus. Adding count before subtracting step keeps the unsigned value from wrapping below zero.
  for (std::size_t step = 1; step <= count; ++step) {
    const std::size_t next = backwards ? (position + count - step) % count : (position + step) % count;
    if (Focusable(items_[tabOrder_[next]])) {
      FocusControl(items_[tabOrder_[next]].Handle);
      return;
    }
  }
}

void Form::Press(const Item& item) {
  if (IsWindowEnabled(item.Handle)) SendMessageW(item.Handle, BM_CLICK, 0, 0);
}

bool Form::PressAccelerator(wchar_t letter) {
  const wchar_t wanted = Upper(letter);
  for (const Item& item : items_) {
    const ControlDesc& desc = *item.Desc;
    if (!desc.ShowAccelChar || !IsWindowVisible(item.Handle) || !IsWindowEnabled(item.Handle)) continue;
    // Reads the window's present text instead of the table's caption, so a caption changed at run
    // time brings its new accelerator with it. The first match in table order wins.
    const wchar_t accelerator = AcceleratorOf(Widen(ReadText(item.Handle)));
    if (!accelerator || Upper(accelerator) != wanted) continue;
    switch (desc.Class) {
      case ControlClass::Label:
        if (desc.FocusControl) FocusControl(Control(desc.FocusControl));
        break;
      case ControlClass::CheckBox:
        FocusControl(item.Handle);
        Press(item);
        break;
      case ControlClass::Button:
        Press(item);
        break;
      default:
        FocusControl(item.Handle);
        break;
    }
    return true;
  }
  return false;
}

bool Form::PreTranslateMessage(const MSG& message) {
  if (!handle_ || (message.hwnd != handle_ && !IsChild(handle_, message.hwnd))) return false;
  HWND focus = GetFocus();
  const Item* focused = ItemOf(focus);
  // Asks the focused window which keys it wants. It is a lambda so that the message is sent only
  // in the branches that need the answer.
  const auto dialogCode = [&] {
    return focus ? SendMessageW(focus, WM_GETDLGCODE, message.wParam, reinterpret_cast<LPARAM>(&message)) : 0;
  };
  switch (message.message) {
    case WM_KEYDOWN:
      switch (message.wParam) {
        case VK_TAB:
          if (GetKeyState(VK_CONTROL) < 0 || (dialogCode() & DLGC_WANTTAB)) return false;
          MoveFocus(GetKeyState(VK_SHIFT) < 0);
          return true;
        case VK_RETURN: {
          // The order matters: a control that wants Enter keeps it, then a focused button is
          // pressed, and only then does the default button get its turn. Enter counts as used even
          // when the form has no default button.
          if (focused && focused->Desc->WantsReturn) return false;
          if (dialogCode() & DLGC_WANTALLKEYS) return false;
          if (focused && focused->Desc->Class == ControlClass::Button) {
            Press(*focused);
            return true;
          }
          for (const Item& item : items_) {
            if (item.Desc->Default) {
              Press(item);
              break;
            }
          }
          return true;
        }
        case VK_ESCAPE: {
          // An open drop-down list keeps Esc for itself, so the first Esc closes the list and a
          // second one reaches the cancel button.
          if (focused && focused->Desc->Class == ControlClass::ComboBox &&
              SendMessageW(focused->Handle, CB_GETDROPPEDSTATE, 0, 0)) {
            return false;
          }
          for (const Item& item : items_) {
            if (item.Desc->Cancel) {
              Press(item);
              break;
            }
          }
          return true;
        }
        default:
          return false;
      }
    case WM_SYSCHAR:
      return PressAccelerator(static_cast<wchar_t>(message.wParam));
    case WM_CHAR:
      // A plain letter works as an accelerator where the focused control takes no characters.
      if (message.wParam < L' ' || (dialogCode() & (DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTALLKEYS))) {
        return false;
      }
      return PressAccelerator(static_cast<wchar_t>(message.wParam));
    default:
      return false;
  }
}

void Form::OnCommand(WPARAM wParam, LPARAM lParam) {
  // BN_CLICKED is zero, as is the high word of a menu command; the null window handle in lParam
  // tells the menu command apart.
  if (!lParam || HIWORD(wParam) != BN_CLICKED) return;
  const int id = LOWORD(wParam);
  const std::size_t index = static_cast<std::size_t>(id - FirstControlId);
  if (id < FirstControlId || index >= items_.size()) return;
  // Stored before the handler runs, so the handler can still replace it or set it back to 0
  // through SetModalResult.
  if (items_[index].Desc->ModalResult != 0) modalResult_ = items_[index].Desc->ModalResult;
  if (const auto handler = clickHandlers_.find(id); handler != clickHandlers_.end()) {
    const auto run = handler->second;  // the handler may replace itself
    run();
  }
}

LRESULT Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  Application& app = Application::Instance();
  switch (message) {
    case WM_COMMAND:
      OnCommand(wParam, lParam);
      return 0;
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    // The platform also sends this for read-only and disabled edit fields, which therefore get the
    // button-face background. The brushes returned here belong to the system and must not be
    // deleted.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 0));
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 0));
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_ACTIVATE:
      // Remembers the focused control when the form loses activation, so that activation can put
      // the focus back. A nonzero high word means the window is minimised, and the focus is then
      // left alone.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(handle_, focus)) lastFocus_ = focus;
      } else if (!HIWORD(wParam)) {
        if (lastFocus_ && IsWindow(lastFocus_) && IsChild(handle_, lastFocus_)) {
          SetFocus(lastFocus_);
        } else {
          FocusFirst();
        }
      }
      return 0;
    case WM_SETFOCUS:
      if (!IsIconic(handle_)) {
        if (lastFocus_ && IsWindow(lastFocus_) && IsChild(handle_, lastFocus_)) {
          SetFocus(lastFocus_);
        } else {
          FocusFirst();
        }
      }
      return 0;
    case WM_SETCURSOR:
      // A child's default handling offers this message to its parent first, and TRUE stops it
      // there, so the wait cursor also shows over controls that leave the message to the default
      // procedure.
      if (app.ScreenCursor() != Cursor::Default) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_WININICHANGE:
      app.SettingsChanged();
      break;
    // Returns without the default handling, which would destroy the window; it lives on so that
    // its controls can still be read. A result that is already set, for instance by FormClose, is
    // kept, otherwise closing counts as IDCANCEL.
    case WM_CLOSE:
      FormClose();
      if (app.MainForm() == this) {
        app.Terminate();
      } else if (modalResult_ == 0) {
        modalResult_ = IDCANCEL;
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(handle_, message, wParam, lParam);
}

LRESULT CALLBACK Form::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    if (message == WM_NCCREATE) {
      auto* form = static_cast<Form*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
      form->handle_ = window;
      Forms()[window] = form;
    }
    Form* form = FromHandle(window);
    // Some messages, such as WM_GETMINMAXINFO, can come before WM_NCCREATE, when no object is
    // known yet.
    if (!form) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
      Forms().erase(window);
      // The last message of a window. Clearing the handle keeps the destructor from destroying it
      // a second time when the platform took it down first, for example together with its owner.
      form->handle_ = nullptr;
      return DefWindowProcW(window, message, wParam, lParam);
    }
    return form->HandleMessage(message, wParam, lParam);
  } catch (...) {
    ReportException();
    return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace chronoset::ui
