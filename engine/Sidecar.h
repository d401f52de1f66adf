// The dates that sidecar files keep beside pictures: the JSON of a cloud photo export and the
// XMP of photo editors; and which sidecar in a directory belongs to which picture.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Calendar.h"

namespace chronoset::sidecar {

// A larger sidecar is not read.
inline constexpr std::size_t MaxSidecarBytes = 1 << 20;

// A date as a sidecar states it: a civil time with its offset where it has one (the export's
// JSON is UTC, offset 0).
struct SidecarDate : calendar::CivilTime {
  std::optional<int> OffsetMinutes;
  bool DateOnly = false;
};

struct JsonSidecar {
  std::optional<SidecarDate> Date;  // photoTakenTime, else creationTime
  std::string Title;                // the name of the file it describes, as the export wrote it
  bool Damaged = false;             // not JSON, or no object
};
JsonSidecar ReadJsonSidecar(std::string_view text);

// exif:DateTimeOriginal, else xmp:CreateDate, else photoshop:DateCreated, as an attribute or as
// an element.
std::optional<SidecarDate> ReadXmpSidecar(std::string_view text);

// "2019-08-14T11:12:31.25+02:00", "2019-08-14T11:12:31", "2019-08-14" (DateOnly).
std::string FormatSidecarDate(const SidecarDate& date);

// Which sidecar in a directory belongs to a picture, by the names the export and the editors
// write; built from the names of a directory's files.
struct SidecarMatch {
  // The sidecar's name, where exactly one belongs to the picture.
  std::optional<std::string> Name;
  bool Json = false;
  bool ByTitle = false;
  // Where none is found: "no sidecar", or the several that fit.
  std::string Missing;
};

// One way to read a picture's name (folded): as it is, without its "(n)", without its edited
// suffix.
struct NameReading {
  std::string Base;  // the original's name, "name.jpg"
  std::string Stem;  // without its extension
  int Counter = 0;
};

class SidecarNames {
 public:
  explicit SidecarNames(const std::vector<std::string>& names);
  // `titleOf` reads a JSON sidecar's title, asked only where no name fits.
  SidecarMatch Find(const std::string& picture,
                    const std::function<std::string(const std::string& sidecar)>& titleOf) const;
  static bool IsSidecar(std::string_view name);

 private:
  struct Json {
    std::string Name;
    std::string Key;  // the name without ".json", its "(n)" and what was kept of ".supplemental-metadata"
    int Counter = 0;
    bool Clipped = false;  // the key may be cut short
  };
  std::vector<const Json*> Candidates(const std::vector<NameReading>& readings, int shape) const;
  std::vector<Json> json_;
  std::vector<std::string> xmp_;
  std::vector<std::string> pictures_;  // folded
};

}  // namespace chronoset::sidecar
