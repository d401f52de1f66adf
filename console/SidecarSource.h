// Each picture's date from its sidecar file: the photo export's JSON or an editor's XMP, found
// beside it by the names those write; where none gives a date, the other sources of /F.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "console/TimeSource.h"
#include "engine/FileServices.h"
#include "engine/Sidecar.h"

namespace chronoset::console {

class SidecarSource {
 public:
  // `rest` gives the times where no sidecar does, and the date taken a sidecar is held against.
  SidecarSource(const TimePlan& plan, TimeSource& rest, FileServices& files) : plan_(plan), rest_(rest), files_(files) {}
  // `path` is the file's full path, `entry` and `handle` what the run has of it.
  SourcedTimes For(const std::string& path, const TSearchRec& entry, HFile handle);

 private:
  struct Listed {
    TSearchRec Entry;
    std::optional<sidecar::JsonSidecar> Json;  // read when first asked
    bool Link = false;  // listed as a file, opened as what it leads to: not read
  };
  // The sidecar's text, read bounded; its access time is kept.
  std::optional<std::string> Read(Listed& listed);
  const sidecar::JsonSidecar& JsonOf(const std::string& name);
  void Enter(const std::string& directory);
  SourcedTimes FromSidecar(const std::string& path);

  const TimePlan& plan_;
  TimeSource& rest_;
  FileServices& files_;
  // The directory whose sidecars are known: the run sets a directory's files together.
  std::string directory_;
  std::optional<sidecar::SidecarNames> names_;
  std::map<std::string, Listed> listed_;
  int listCode_ = 0;
  LinkCheck links_{files_};
};

}  // namespace chronoset::console
