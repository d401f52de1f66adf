// The moment a picture was taken or a video made, as its own metadata states it: the Exif date
// of JPEG, TIFF and the raws built on TIFF, PNG, WebP and HEIF/AVIF pictures, and the creation
// time of MP4, MOV and 3GP movies. The file is untrusted input: every length and offset in it is
// checked, only the parts that can hold the date are read, and a damaged or foreign file gives
// no date, with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/Calendar.h"

namespace chronoset::metadata {

// Seam: the file's bytes. Reads `size` bytes at `offset` into `buffer`; the count read (fewer
// at the end of the file) or -1.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) = 0;
};

// Bytes held in memory.
class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, std::size_t size) : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

enum class DateKind {
  Taken,    // a picture's Exif date and time original, else its digitised one
  Created,  // a movie's creation time
};

// The date and time as the file writes it.
struct MediaDate : calendar::CivilTime {
  DateKind Kind = DateKind::Taken;
  // Local minus UTC in minutes (0 for a UTC time); none: a local time of an unstated zone.
  std::optional<int> OffsetMinutes;
  // The file states an offset or a sub-second that cannot be read: the date is taken without it.
  bool OffsetUnreadable = false, FractionUnreadable = false;
  // The offset is the difference to the picture's GPS time (UTC), to the nearest 15 minutes.
  bool OffsetFromGps = false;
  // A movie header's time: UTC by its format, local by some cameras.
  bool MovieHeader = false;
  friend bool operator==(const MediaDate&, const MediaDate&) = default;
};

// Why a file gives no date.
enum class NoDate {
  NotStated,     // a picture or movie that states none
  Damaged,       // its metadata does not hold together, or is cut short
  NotAPicture,   // no picture or movie of the formats read
  Unreadable,    // the file could not be read
};

struct MediaReading {
  std::optional<MediaDate> Date;
  NoDate Missing = NoDate::NotStated;  // where there is no Date
};

// What a reading may cost at most, whatever the file says.
struct ReadLimits {
  std::uint64_t Bytes = 1 << 20;
  int Reads = 256;
};

MediaReading ReadMediaDate(ByteSource& source, const ReadLimits& limits = {});
// "no date taken in it", "its metadata is damaged", ...
std::string NoDateText(NoDate why);

// "2019-08-14T11:12:31.5+02:00": the date as written, the fraction to its last digit, the offset
// where it has one.
std::string FormatMediaDate(const MediaDate& date);

}  // namespace chronoset::metadata
