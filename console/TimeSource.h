// The time a console run gives each file: the typed moment, a reference file's time, its own
// time moved, or the file's own date: the one in its name, a picture's date taken, a movie's
// creation time. Asked once a file, with the run's open handle.
#pragma once

#include <functional>
#include <string>

#include "console/TimePlan.h"
#include "console/ZoneRule.h"
#include "engine/ChangeRun.h"
#include "engine/FileServices.h"

namespace chronoset::console {

struct SourcedTimes {
  NewTimes Times;
  // What gave the time, for the list ("taken 2019-08-14T11:12:31+02:00"); empty where the
  // switches gave it.
  std::string Source;
  // Why the file gets no time from its own date ("no date in its name"); empty otherwise.
  std::string Missing;
};

// The times the entry gets from the switches alone; none where its own time moved leaves the
// platform's range.
NewTimes TimesFor(const TimePlan& plan, const TSearchRec& entry);
// A source's times moved by the plan's shift; none where one leaves the platform's range.
SourcedTimes Moved(const TimePlan& plan, SourcedTimes times);

class TimeSource {
 public:
  TimeSource(const TimePlan& plan, ZoneRules& zone, FileServices& files) : plan_(plan), zone_(zone), files_(files) {}

  // The run opens each file to read it (FileServices::OpenForContents).
  bool ReadsContents() const { return plan_.FromFile == FileDate::Taken || plan_.FromFile == FileDate::TakenThenName; }
  // `entry` holds the file's times as the open `handle` read them.
  SourcedTimes For(const TSearchRec& entry, HFile handle);
  // The entry's times come from what is inside it (/I), not from For.
  bool FromInside(const TSearchRec& entry) const {
    return plan_.NewestInside && (entry.Attr & Attr::Directory) != 0;
  }
  // The newest last-write time directly inside `directory`, read when the run comes to it, once
  // what is inside has its times; what `passOver` names does not count.
  SourcedTimes Inside(const std::string& directory, const std::function<bool(const std::string& path)>& passOver = {});
  // The times for a local time of the file's own (with its offset where it states one).
  SourcedTimes FromLocal(Ticks local, std::optional<int> offsetMinutes, std::string source);

 private:
  NewTimes Given(Ticks utc) const;

  const TimePlan& plan_;
  ZoneRules& zone_;
  FileServices& files_;
};

}  // namespace chronoset::console
