// The console in place of the window: the run's messages and results as lines of text.
#pragma once

#include <windows.h>
#undef MessageBox

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/Switches.h"
#include "console/TimePlan.h"
#include "engine/ChangeRun.h"

namespace chronoset::console {

// A standard handle: the wide console API on a console, UTF-8 bytes through a pipe or file.
// A console's lines are held back a moment and written together: each write to a console
// costs Wine some 200 us, as much as setting a file.
class ConsoleStream {
 public:
  explicit ConsoleStream(DWORD standardHandle);
  ~ConsoleStream() { Flush(); }
  ConsoleStream(const ConsoleStream&) = delete;
  ConsoleStream& operator=(const ConsoleStream&) = delete;
  bool IsConsole() const { return isConsole_; }
  void Write(std::string_view text);
  void WriteLine(std::string_view text);
  // What is held back goes out; before the program waits for a key, for one.
  void Flush();

 private:
  void WriteNow(std::string_view text);

  HANDLE handle_;
  bool isConsole_ = false;
  std::string held_;
  ULONGLONG heldSince_ = 0;
  // The stream holding lines back: the other one's output keeps its place behind them.
  static ConsoleStream* holding_;
};

// Why a file kept its times, in words; the codes a run meets, else the number.
std::string ReasonText(int code);

// The run's events as lines of text.
class ConsoleView : public RunEvents {
 public:
  ConsoleView(const Switches& switches, ZoneRules& zone, ConsoleStream& out, ConsoleStream& err);

  void InputRefused(Input input, const std::string& text, const std::string& message) override;
  void RunStarted(const std::string& path, bool listOnly) override;
  void Progress(std::int32_t done, std::int32_t count, std::int32_t changed) override;
  void EntryDone(const DoneEntry& entry) override;
  void DirectoryNotSearched(const std::string& directory, int code) override;
  void DirectoryCapReached(const std::string& path) override;
  void RunEnded(const std::string& path, const RunCounts& counts) override;

  // After the run: the progress line goes away.
  void Finish();
  // The line with the counts, after a run that got past the checks.
  void WriteCounts(const RunState& state);
  int ExitStatus(const RunState& state) const;

 private:
  void WriteMessage(ConsoleStream& stream, MessageKind kind, const std::string& text);
  void WriteLine(ConsoleStream& stream, std::string_view line);
  void ClearProgress();
  // A UTC time as the local time of its own date, with that date's offset.
  std::string MomentText(const FILETIME& utc);
  // "asked write X, the volume kept Y" for each time judged `how`.
  std::string KeptText(const StoredTimes& stored, Kept how);

  const Switches& switches_;
  ZoneRules& zone_;
  ConsoleStream& out_;
  ConsoleStream& err_;
  bool refused_ = false;
  bool overflowed_ = false;
  bool showsProgress_;
  std::size_t progressWidth_ = 0;
  ULONGLONG started_;
  ULONGLONG lastProgress_ = 0;
};

}  // namespace chronoset::console
