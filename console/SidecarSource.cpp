#include "console/SidecarSource.h"

#include <vector>

namespace chronoset::console {

namespace {

// A sidecar that disagrees with the date taken by more than this is named.
constexpr Ticks Disagreement = TicksPerDay;

std::optional<Ticks> FirstTime(const NewTimes& t) {
  if (t.LastWrite) return TicksOf(*t.LastWrite);
  if (t.Creation) return TicksOf(*t.Creation);
  if (t.LastAccess) return TicksOf(*t.LastAccess);
  return std::nullopt;
}

}  // namespace

void SidecarSource::Enter(const std::string& directory) {
  if (names_ && directory == directory_) return;
  directory_ = directory;
  listed_.clear();
  std::vector<std::string> names;
  TSearchRec rec;
  constexpr std::uint32_t files = Attr::ReadOnly | Attr::Hidden | Attr::SysFile | Attr::Archive;
  int code = files_.StartDirSearch(directory + '*', files, rec);
  while (code == 0) {
    if ((rec.Attr & Attr::Directory) == 0 && !IsLink(rec)) {
      names.push_back(rec.Name);
      if (sidecar::SidecarNames::IsSidecar(rec.Name)) listed_[rec.Name] = {rec, std::nullopt};
    }
    code = files_.NextDirEntry(rec);
  }
  files_.EndDirSearch(rec);
  listCode_ = files_.IsNoMatch(code) ? 0 : code;
  names_.emplace(names);
}

std::optional<std::string> SidecarSource::Read(Listed& sidecar) {
  const TSearchRec& listed = sidecar.Entry;
  const HFile handle = files_.OpenForContents(directory_ + listed.Name);
  if (!IsValidHandle(handle)) return std::nullopt;
  std::optional<std::string> text;
  // A link the listing shows as a file would lend another file's date.
  sidecar.Link = links_.LeadsElsewhere(directory_, listed.Name, handle);
  // Reading must not move the time a user may have kept.
  if (!sidecar.Link && files_.SetFileTime(handle, nullptr, &KeepAccessTime, nullptr)) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
      const std::int64_t read = files_.ReadAt(handle, bytes.size(), buffer, sizeof buffer);
      if (read < 0) break;
      if (read == 0) {
        text = std::move(bytes);
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(read));
      if (bytes.size() > sidecar::MaxSidecarBytes) break;
    }
    FILETIME access;
    if (listed.LastAccessTime != FILETIME{} && files_.GetFileTime(handle, nullptr, &access, nullptr) &&
        access != listed.LastAccessTime) {
      files_.SetFileTime(handle, nullptr, &listed.LastAccessTime, nullptr);
    }
  }
  files_.CloseFileHandle(handle);
  return text;
}

const sidecar::JsonSidecar& SidecarSource::JsonOf(const std::string& name) {
  Listed& listed = listed_.at(name);
  if (!listed.Json) {
    const std::optional<std::string> text = Read(listed);
    listed.Json = text ? sidecar::ReadJsonSidecar(*text) : sidecar::JsonSidecar{{}, {}, true};
  }
  return *listed.Json;
}

SourcedTimes SidecarSource::FromSidecar(const std::string& path) {
  const std::size_t slash = path.rfind('\\');
  Enter(path.substr(0, slash + 1));
  if (listCode_ != 0) return {{}, {}, "its directory's sidecars cannot be listed"};
  const sidecar::SidecarMatch match = names_->Find(path.substr(slash + 1), [this](const std::string& name) {
    return JsonOf(name).Title;
  });
  if (!match.Name) return {{}, {}, match.Missing};
  std::optional<sidecar::SidecarDate> date;
  Listed& listed = listed_.at(*match.Name);
  const std::string linked = "its sidecar " + *match.Name + " is a link, not followed";
  if (match.Json) {
    const sidecar::JsonSidecar& json = JsonOf(*match.Name);
    if (listed.Link) return {{}, {}, linked};
    if (json.Damaged) return {{}, {}, "its sidecar " + *match.Name + " cannot be read as JSON"};
    date = json.Date;
  } else if (const std::optional<std::string> text = Read(listed)) {
    date = sidecar::ReadXmpSidecar(*text);
  } else {
    return {{}, {}, listed.Link ? linked : "its sidecar " + *match.Name + " cannot be read"};
  }
  if (!date) return {{}, {}, "no date in its sidecar " + *match.Name};
  calendar::CivilTime civil = *date;
  // A date alone is noon, as for a name: the day stays the same in any zone.
  if (date->DateOnly) civil.Hour = DateOnlyHour;
  const std::optional<Ticks> local = LocalTicksOf(civil);
  if (!local) return {{}, {}, "no date in its sidecar " + *match.Name};
  std::string source = "sidecar " + *match.Name + (match.ByTitle ? " (by its title) " : " ") +
                       sidecar::FormatSidecarDate(*date);
  if (date->DateOnly) source += " (a date alone: 12:00 taken)";
  return rest_.FromLocal(*local, date->OffsetMinutes, std::move(source));
}

SourcedTimes SidecarSource::For(const std::string& path, const TSearchRec& entry, HFile handle) {
  SourcedTimes side = FromSidecar(path);
  const bool taken = plan_.FromFile == FileDate::Taken || plan_.FromFile == FileDate::TakenThenName;
  if (const std::optional<Ticks> sideTime = FirstTime(side.Times)) {
    if (taken) {
      const SourcedTimes own = rest_.For(entry, handle);
      const std::optional<Ticks> takenTime = FirstTime(own.Times);
      if (takenTime && own.Source.starts_with("taken ") &&
          (*sideTime - *takenTime > Disagreement || *takenTime - *sideTime > Disagreement)) {
        side.Source += "; it disagrees with the date " + own.Source + " by more than a day";
      }
    }
    return side;
  }
  if (plan_.FromFile == FileDate::None) return side;
  SourcedTimes own = rest_.For(entry, handle);
  if (!FirstTime(own.Times) && !own.Missing.empty()) own.Missing = side.Missing + "; " + own.Missing;
  return own;
}

}  // namespace chronoset::console
