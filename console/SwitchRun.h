// What a run of the console's switches needs beside the run itself, planned and checked before it
// starts: the new times, the selection, another tree or a record. Every front that speaks in
// switches (the console, the preview window) runs through it, so that they agree entry by entry.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "console/CounterpartSource.h"
#include "console/SidecarSource.h"
#include "console/Switches.h"
#include "console/TimePlan.h"
#include "console/TimeSource.h"
#include "console/Win32Zone.h"
#include "editions/Editions.h"
#include "engine/ChangeRun.h"
#include "engine/FileServices.h"
#include "engine/win32/Win32LocaleClock.h"

namespace chronoset::console {

class SwitchRun {
 public:
  // The refusal of the first input that fails, or the plan; `files` outlives the plan.
  static std::variant<std::unique_ptr<SwitchRun>, Refusal> Plan(const Switches& switches, FileServices& files);
  SwitchRun(const SwitchRun&) = delete;
  SwitchRun& operator=(const SwitchRun&) = delete;

  // Lines that say how the input was read (a repeated local hour, a record's passed-over rows).
  const std::vector<std::string>& Notes() const { return notes_; }
  const DateTimeText<Edition32>& Text() const { return text_; }
  ZoneRules& Zone() { return zone_; }
  RunInput Input() const;
  // Makes `run` take what the switches select and give each entry its times; the plan outlives it.
  // `passOver` names what is none of the tree's content (the run's own journal).
  void Wire(ChangeRun<Edition32>& run, std::function<bool(const std::string& path)> passOver = {});

 private:
  SwitchRun(const Switches& switches, FileServices& files);

  Switches switches_;
  FileServices& files_;
  win32::Win32LocaleClock clock_;
  DateTimeSettings settings_;
  DateTimeText<Edition32> text_;
  Win32ZoneRules zone_;
  std::optional<TimePlan> plan_;
  std::optional<Selection> selection_;
  std::optional<CounterpartSource> counterparts_;
  std::optional<TimeSource> source_;
  std::optional<SidecarSource> sidecars_;
  std::vector<std::string> notes_;
  std::function<bool(const std::string& path)> passOver_;
};

}  // namespace chronoset::console
