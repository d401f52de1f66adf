#include "console/TimeSource.h"

#include "engine/metadata/MediaDate.h"

namespace chronoset::console {

namespace {

// The file's bytes through the run's handle.
class HandleSource : public metadata::ByteSource {
 public:
  HandleSource(FileServices& files, HFile handle) : files_(files), handle_(handle) {}
  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
    return files_.ReadAt(handle_, offset, buffer, size);
  }

 private:
  FileServices& files_;
  HFile handle_;
};

}  // namespace

NewTimes TimesFor(const TimePlan& plan, const TSearchRec& entry) {
  Ticks time = 0;
  if (plan.FixedUtc) {
    time = *plan.FixedUtc;
  } else {
    const Ticks own = TicksOf(entry.LastWriteTime);
    // A listing without a time gives nothing to move.
    if (own == 0) return {};
    // A sum past what 64 bits hold is out of range as surely as one past the last date.
    if (__builtin_add_overflow(own, plan.Shift, &time)) return {};
  }
  // 0 would tell the platform to keep the time, and it takes none beyond its last date.
  if (time <= 0 || time > LastFileTicks) return {};
  const FILETIME given = FileTimeOf(time);
  NewTimes times;
  if (plan.Write) times.LastWrite = given;
  if (plan.Creation) times.Creation = given;
  if (plan.Access) times.LastAccess = given;
  return times;
}

SourcedTimes Moved(const TimePlan& plan, SourcedTimes times) {
  if (plan.Shift == 0) return times;
  for (std::optional<FILETIME>* time : {&times.Times.LastWrite, &times.Times.Creation, &times.Times.LastAccess}) {
    if (!*time) continue;
    Ticks moved = 0;
    if (__builtin_add_overflow(TicksOf(**time), plan.Shift, &moved) || moved <= 0 || moved > LastFileTicks) {
      return {{}, {}, times.Source + ", moved " + plan.ShiftText + ", is not a time the platform holds"};
    }
    *time = FileTimeOf(moved);
  }
  if (!times.Source.empty()) times.Source += ", moved " + plan.ShiftText;
  return times;
}

NewTimes TimeSource::Given(Ticks utc) const {
  TimePlan fixed = plan_;
  fixed.FixedUtc = utc;
  return TimesFor(fixed, {});
}

SourcedTimes TimeSource::FromLocal(Ticks local, std::optional<int> offsetMinutes, std::string source) {
  SourcedTimes result;
  Ticks utc = 0;
  if (offsetMinutes) {
    utc = local - *offsetMinutes * TicksPerMinute;
  } else if (plan_.TodaysOffset) {
    utc = local - zone_.CurrentOffsetMinutes() * TicksPerMinute;
  } else {
    const std::optional<LocalResolution> resolved = LocalToUtc(zone_, local);
    std::string written = FormatIso(local, 0);
    written.pop_back();  // the "Z": it is a local time
    if (!resolved) {
      result.Missing = "the system's time-zone rules for " + std::to_string(MomentOf(local).Date.Year) +
                       " cannot be read";
      return result;
    }
    if (resolved->Kind == LocalKind::Skipped) {
      result.Missing = source + ": " + written + " does not exist, the clocks go forward past it on that day";
      return result;
    }
    // A repeated hour: its first occurrence, as for a typed time.
    if (resolved->Kind == LocalKind::Repeated) source += ", the first " + written;
    utc = resolved->Utc;
  }
  result.Times = Given(utc);
  if (result.Times.LastWrite || result.Times.Creation || result.Times.LastAccess) result.Source = std::move(source);
  return result;
}

SourcedTimes TimeSource::For(const TSearchRec& entry, HFile handle) {
  if (plan_.FromFile == FileDate::None) return {TimesFor(plan_, entry), {}, {}};
  // Why the date taken gave no time, where the name comes next.
  std::string notTaken;
  bool noneStated = false;
  if (ReadsContents()) {
    // Reading must not move the time a user may have kept.
    if (!files_.SetFileTime(handle, nullptr, &KeepAccessTime, nullptr)) {
      return {{}, {}, "its last-access time cannot be kept while it is read"};
    }
    // Where the platform updates it all the same, the run puts it back as it sets the file.
    HandleSource source(files_, handle);
    const metadata::MediaReading reading = metadata::ReadMediaDate(source);
    notTaken = metadata::NoDateText(reading.Missing);
    noneStated = !reading.Date && reading.Missing == metadata::NoDate::NotStated;
    if (std::optional<metadata::MediaDate> d = reading.Date) {
      // Cameras that write their local time where the format has UTC.
      if (d->MovieHeader && plan_.MovieHeaderLocal) d->OffsetMinutes.reset();
      if (const std::optional<Ticks> local = LocalTicksOf(*d)) {
        std::string source = (d->Kind == metadata::DateKind::Taken ? "taken " : "made ") + metadata::FormatMediaDate(*d);
        if (d->OffsetUnreadable) source += " (its offset cannot be read: a local time)";
        if (d->FractionUnreadable) source += " (its sub-second cannot be read: whole seconds)";
        if (d->OffsetFromGps) source += " (the offset from its GPS time)";
        if (d->MovieHeader && plan_.MovieHeaderLocal) source += " (the movie header's time as local time)";
        SourcedTimes taken = FromLocal(*local, d->OffsetMinutes, std::move(source));
        // A local time the clocks skip is no time: the name may give one.
        if (taken.Missing.empty() || plan_.FromFile == FileDate::Taken) return taken;
        notTaken = std::move(taken.Missing);
      }
    }
    if (plan_.FromFile == FileDate::Taken) return {{}, {}, notTaken};
  }
  const std::optional<NameDate> named = plan_.Layout ? plan_.Layout->Find(entry.Name) : DateInName(entry.Name);
  if (named) {
    if (const std::optional<Ticks> local = LocalTicksOf(*named)) {
      std::string source = "from its name " + FormatNameDate(*named);
      if (named->DateOnly) source += " (a date alone: 12:00 taken)";
      SourcedTimes fromName = FromLocal(*local, std::nullopt, std::move(source));
      if (!fromName.Missing.empty() && !notTaken.empty()) fromName.Missing = notTaken + "; " + fromName.Missing;
      return fromName;
    }
  }
  if (plan_.FromFile == FileDate::Name) return {{}, {}, "no date in its name"};
  return {{}, {}, notTaken + (noneStated ? ", none in its name" : ", no date in its name")};
}

SourcedTimes TimeSource::Inside(const std::string& directory,
                                const std::function<bool(const std::string& path)>& passOver) {
  const NewestTime newest = NewestInside(files_, directory, passOver);
  SourcedTimes times;
  times.Times.KeptBecause = newest.Code;
  if (!newest.Time) return times;
  if (plan_.Write) times.Times.LastWrite = newest.Time;
  if (plan_.Creation) times.Times.Creation = newest.Time;
  if (plan_.Access) times.Times.LastAccess = newest.Time;
  return times;
}

}  // namespace chronoset::console
