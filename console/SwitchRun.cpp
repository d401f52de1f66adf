#include "console/SwitchRun.h"

#include "console/ConsoleView.h"
#include "console/SelectionPlan.h"

namespace chronoset::console {

SwitchRun::SwitchRun(const Switches& switches, FileServices& files)
    : switches_(switches), files_(files), text_(settings_, clock_) {
  LoadDateTimeSettings(clock_, settings_);
}

std::variant<std::unique_ptr<SwitchRun>, Refusal> SwitchRun::Plan(const Switches& switches, FileServices& files) {
  std::unique_ptr<SwitchRun> run(new SwitchRun(switches, files));
  // Before the run: a relative reference file is found from where the program started.
  std::variant<TimePlan, Refusal> planned = PlanTimes(switches, run->text_, run->zone_, ReadReferenceTime, ReasonText);
  // Ages count back from the run's start.
  ::FILETIME started;
  GetSystemTimeAsFileTime(&started);
  std::variant<Selection, Refusal> selected =
      PlanSelection(switches, run->zone_, TicksOf(FILETIME{started.dwLowDateTime, started.dwHighDateTime}));
  if (const Refusal* r = std::get_if<Refusal>(&planned)) return *r;
  if (std::optional<Refusal> r = CheckNames(switches)) return *r;
  if (const Refusal* r = std::get_if<Refusal>(&selected)) return *r;
  run->plan_ = std::move(std::get<TimePlan>(planned));
  run->selection_ = std::move(std::get<Selection>(selected));
  run->notes_ = run->plan_->Notes;
  // Listed once, before the run, and only once everything else was accepted.
  std::unique_ptr<OtherTree> otherTree;
  const bool recorded = std::holds_alternative<source::Record>(run->plan_->Source);
  if (const auto* record = std::get_if<source::Record>(&run->plan_->Source)) {
    auto loaded = LoadRecord(record->File, ReadRecordFile, ReasonText,
                             [&files](std::string_view name) { return files.UpperCaseName(name); });
    if (const Refusal* r = std::get_if<Refusal>(&loaded)) return *r;
    otherTree = std::move(std::get<LoadedRecord>(loaded).Entries);
    for (std::string& note : std::get<LoadedRecord>(loaded).Notes) run->notes_.push_back(std::move(note));
  } else if (const auto* tree = std::get_if<source::OtherTree>(&run->plan_->Source)) {
    auto loaded = LoadOtherTree(files, tree->Root, switches.Directory, ReasonText);
    if (const Refusal* r = std::get_if<Refusal>(&loaded)) return *r;
    otherTree = std::move(std::get<std::unique_ptr<OtherTree>>(loaded));
  }
  if (otherTree) run->counterparts_.emplace(*run->plan_, std::move(otherTree), recorded);
  run->source_.emplace(*run->plan_, run->zone_, files);
  if (run->plan_->SidecarFirst) run->sidecars_.emplace(*run->plan_, *run->source_, files);
  return run;
}

// The run checks and enters the directory; the times come checked from the plan.
RunInput SwitchRun::Input() const {
  RunInput input;
  input.PathText = switches_.Directory.value_or(".");
  input.WildcardText = switches_.WildcardText;
  input.Recurse = switches_.Recurse;
  input.CopyCreation = switches_.CopyCreation;
  input.CopyAccess = switches_.CopyAccess;
  return input;
}

void SwitchRun::Wire(ChangeRun<Edition32>& run, std::function<bool(const std::string& path)> passOver) {
  passOver_ = std::move(passOver);
  // The switches' selection, with no limit on the directories.
  run.Select = &*selection_;
  // The times are exact: seconds as given, the offset of the date, one call a file.
  run.ReadsContents = source_->ReadsContents();
  run.ExactTimes = [this, &run](const TSearchRec& entry, HFile handle) {
    const TimePlan& plan = *plan_;
    const bool inside = source_->FromInside(entry);
    SourcedTimes times = inside          ? source_->Inside(run.State.FileName, passOver_)
                         : counterparts_ ? counterparts_->For(run.State.PathText, run.State.FileName, entry)
                         : sidecars_     ? sidecars_->For(run.State.FileName, entry, handle)
                                         : source_->For(entry, handle);
    if (!inside && GivesEachEntry(plan.Source)) times = Moved(plan, std::move(times));
    NewTimes given = std::move(times.Times);
    given.Source = inside ? "inside" : SourceWord(plan.Source, times.Source);
    given.Detail = times.Source.empty() ? std::move(times.Missing) : std::move(times.Source);
    return given;
  };
}

}  // namespace chronoset::console
