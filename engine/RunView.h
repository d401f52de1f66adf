// Seam: what the change run asks of the window it runs in.
#pragma once

#include <cstdint>
#include <string>

namespace chronoset {

struct StoredTimes;

enum class MessageKind { Warning, Error, Information };

// The sound of MessageBeep that goes with each kind.
constexpr std::uint32_t BeepOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return 0x30;
    case MessageKind::Error: return 0x10;
    case MessageKind::Information: return 0x40;
  }
  return 0;
}

enum class Field { EditDate, EditTime, EditPath, EditWildcard };
enum class Option { CheckRecurseSubDir, CheckCreateDate, CheckAccessDate };
enum class Cursor { Default, HourGlass };

class RunView {
 public:
  virtual ~RunView() = default;
  virtual std::string FieldText(Field field) = 0;
  virtual bool IsChecked(Option option) = 0;
  virtual void MessageBeep(std::uint32_t type) = 0;
  // Modal box with one OK button; a carriage return starts a new line.
  virtual void MessageBox(MessageKind kind, const std::string& text) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetCursor(Cursor cursor) = 0;
  // Dispatches every pending window message.
  virtual void ProcessMessages() = 0;
  virtual void FocusAndSelectAll(Field field) = 0;

  // What became of each matched file: 0 changed (listing only: would be), else the platform's
  // reason it kept its times, UnknownError where the platform gave none.
  virtual void FileDone(const std::string& /*fileName*/, int /*code*/) {}
  // Just before FileDone, for an entry whose times were set and read back (listing only: as
  // the volume is expected to store them).
  virtual void TimesStored(const std::string& /*fileName*/, const StoredTimes& /*stored*/) {}
  // A directory whose search failed for another reason than "nothing matched".
  virtual void DirectoryNotSearched(const std::string& /*directory*/, int /*code*/) {}
  // Before each directory of the run: directories done, directories to do in all, files changed.
  virtual void ShowProgress(std::int32_t /*done*/, std::int32_t /*count*/, std::int32_t /*changed*/) {}
};

// The beep of the kind, then the box.
inline void ShowMessage(RunView& view, MessageKind kind, const std::string& text) {
  view.MessageBeep(BeepOf(kind));
  view.MessageBox(kind, text);
}

}  // namespace chronoset
