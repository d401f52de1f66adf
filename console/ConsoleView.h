// The console in place of the window: the run's messages and results as lines of text.
#pragma once

#include <windows.h>
#undef MessageBox

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/Switches.h"
#include "console/TimePlan.h"
#include "engine/ChangeRun.h"

namespace chronoset::console {

// A standard handle: the wide console API on a console, UTF-8 bytes through a pipe or file.
class ConsoleStream {
 public:
  explicit ConsoleStream(DWORD standardHandle);
  bool IsConsole() const { return isConsole_; }
  void Write(std::string_view text);
  void WriteLine(std::string_view text);

 private:
  HANDLE handle_;
  bool isConsole_ = false;
};

// Why a file kept its times, in words; the codes a run meets, else the number.
std::string ReasonText(int code);

class ConsoleView : public RunView {
 public:
  ConsoleView(const Switches& switches, const TimePlan& plan, ZoneRules& zone, ConsoleStream& out,
              ConsoleStream& err);

  std::string FieldText(Field field) override;
  bool IsChecked(Option option) override;
  void MessageBeep(std::uint32_t) override {}
  void MessageBox(MessageKind kind, const std::string& text) override;
  void SetCaption(const std::string& caption) override;
  void SetCursor(Cursor) override {}
  void ProcessMessages() override {}
  void FocusAndSelectAll(Field field) override;
  void TimesStored(const std::string& fileName, const StoredTimes& stored) override;
  void FileDone(const std::string& fileName, int code) override;
  void DirectoryNotSearched(const std::string& directory, int code) override;
  void ShowProgress(std::int32_t done, std::int32_t count, std::int32_t changed) override;

  // What the run is about to give the entry at `fileName`, for the list-only lines, with where
  // the time comes from or why there is none.
  void Planned(const std::string& fileName, const TSearchRec& entry, const NewTimes& times,
               std::string source = {}, std::string missing = {});
  // After the run: what is still pending goes out, the progress line goes away.
  void Finish();
  // The line with the counts, after a run that got past the checks.
  void WriteCounts(const RunState& state);
  int ExitStatus(const RunState& state) const;

 private:
  struct Message {
    MessageKind Kind;
    std::string Text;
  };
  void Flush();
  void WriteMessage(ConsoleStream& stream, const Message& message);
  void WriteLine(ConsoleStream& stream, std::string_view line);
  void ClearProgress();
  // A UTC time as the local time of its own date, with that date's offset.
  std::string MomentText(const FILETIME& utc);
  std::string Typed(Field field) const;
  // "asked write X, the volume kept Y" for each time judged `how`.
  std::string KeptText(const StoredTimes& stored, Kept how);

  const Switches& switches_;
  const TimePlan& plan_;
  ZoneRules& zone_;
  struct PlannedEntry {
    std::string FileName;
    TSearchRec Before;
    NewTimes Times;
    std::string Source, Missing;
  };
  // A batch's files are planned before any of them is done, in the order they are done.
  std::deque<PlannedEntry> planned_;
  // What the next FileDone's entry read back.
  std::optional<StoredTimes> stored_;
  ConsoleStream& out_;
  ConsoleStream& err_;
  // A box is known to be a refusal only when the focus follows it.
  std::optional<Message> pending_;
  bool refused_ = false;
  bool overflowed_ = false;
  bool showsProgress_;
  std::size_t progressWidth_ = 0;
  ULONGLONG started_;
  ULONGLONG lastProgress_ = 0;
};

}  // namespace chronoset::console
