/*
 * Finds the date that a picture or movie states about itself and writes it out as text.
 * ReadMediaDate wraps the source in a Reader, which holds the first block and counts reads and
 * bytes against the limits, and DateOfKnownFormat picks a walker by the first twelve bytes. The
 * walkers for JPEG, PNG, WebP and HEIF step through their container to an Exif block and give that
 * range to Tiff; movies answer from a keyed text or from the movie header. A walker that finds
 * nothing returns no date, while the Reader remembers damage and source errors on the side, and
 * ReadMediaDate turns those into the reason once the walk is over.
 */
#include "engine/metadata/MediaDate.h"

#include "engine/Calendar.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace chronoset::metadata {

// Gives a short count at the tail and 0 from the end onwards: with 100 bytes held, a request for
// 64 at offset 90 copies 10. The first test also keeps the subtraction from wrapping.
std::int64_t MemorySource::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
  if (offset >= size_ || size == 0) return 0;
  const std::size_t count = std::min<std::uint64_t>(size, size_ - offset);
  std::memcpy(buffer, data_ + offset, count);
  return static_cast<std::int64_t>(count);
}

namespace {

// Stands for a length that is not known. As the largest value it also turns Inside(offset, size,
// Unbounded) into a plain test that offset + size does not overflow.
constexpr std::uint64_t Unbounded = std::numeric_limits<std::uint64_t>::max();

// Packs the first letter highest, so the result compares directly with a type read by Be32: "Exif"
// gives 0x45786966. The array of five takes exactly four letters and the terminator.
constexpr std::uint32_t FourCc(const char (&text)[5]) {
  return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16 |
         std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint32_t(std::uint8_t(text[3]));
}

std::uint16_t Be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::uint64_t Be64(const std::uint8_t* p) { return std::uint64_t(Be32(p)) << 32 | Be32(p + 4); }
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// `offset` and `size` lie inside `limit` bytes.
bool Inside(std::uint64_t offset, std::uint64_t size, std::uint64_t limit) {
  // Subtracts rather than adds, because offset + size could wrap: offset 10 with the largest size
  // would add up to 9 and seem to fit in 100 bytes, whereas here the size is compared with 90.
  return offset <= limit && size <= limit - offset;
}

// The file, read within the limits. The first block is read once: it holds the metadata of
// most pictures, so that they cost one read.
class Reader {
 public:
  Reader(ByteSource& source, const ReadLimits& limits)
      : source_(source), bytesLeft_(limits.Bytes), readsLeft_(limits.Reads) {
    // A byte limit below the block size shrinks the first request, since Fetch refuses one that is
    // larger than what is left.
    prefix_.resize(std::min<std::uint64_t>(PrefixSize, bytesLeft_));
    const std::size_t asked = prefix_.size();
    const std::int64_t got = Fetch(0, prefix_.data(), asked);
    // After a failed first read the prefix is empty, and later reads go to the source as long as
    // the limits allow.
    prefix_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    // Fewer bytes than asked for means that the file ended, so the prefix is then the whole file.
    // A failed read does not count as an end.
    fileEndsInPrefix_ = got >= 0 && static_cast<std::size_t>(got) < asked;
  }

  // Exactly `size` bytes at `offset`.
  bool Read(std::uint64_t offset, void* buffer, std::size_t size) {
    if (!Inside(offset, size, Unbounded)) return false;
    if (Inside(offset, size, prefix_.size())) {
      // An empty prefix has no data to point at, and memcpy wants one even for no bytes.
      if (size != 0) std::memcpy(buffer, prefix_.data() + offset, size);
      return true;
    }
    // Nothing lies beyond the prefix here, so the answer is known without spending one of the
    // limited reads.
    if (fileEndsInPrefix_) return false;
    // A read that crosses the end of the prefix is fetched whole from the source. A short one
    // counts as a failure, and the buffer may then be partly filled.
    return Fetch(offset, buffer, size) == static_cast<std::int64_t>(size);
  }

  bool Read(std::uint64_t offset, std::vector<std::uint8_t>& buffer) {
    return Read(offset, buffer.data(), buffer.size());
  }

  // What the format's parts say does not hold together: no date, and the file is damaged.
  std::nullopt_t Damage() {
    // The mark stays set, but the search may go on: ReadMediaDate looks at it only when no date
    // came out in the end. Returning nullopt lets a walker mark and leave in one statement.
    damaged_ = true;
    return std::nullopt;
  }
  bool Damaged() const { return damaged_; }
  bool SourceFailed() const { return sourceFailed_; }

 private:
  static constexpr std::size_t PrefixSize = 64 * 1024;

  std::int64_t Fetch(std::uint64_t offset, void* buffer, std::size_t size) {
    // Running out of the limits gives -1 without setting sourceFailed_, so only an error from the
    // source itself is reported as Unreadable.
    if (readsLeft_ <= 0 || size > bytesLeft_) return -1;
    --readsLeft_;
    // The charge is what was asked for, even if the source delivers less.
    bytesLeft_ -= size;
    const std::int64_t got = source_.ReadAt(offset, buffer, size);
    if (got < 0) sourceFailed_ = true;
    // A source that claims more bytes than were asked for is treated as failed, so callers can
    // rely on 0 <= got <= size or -1.
    return got >= 0 && static_cast<std::uint64_t>(got) <= size ? got : -1;
  }

  ByteSource& source_;
  std::uint64_t bytesLeft_;
  int readsLeft_;
  std::vector<std::uint8_t> prefix_;
  bool fileEndsInPrefix_ = false;
  bool damaged_ = false, sourceFailed_ = false;
};

// --- Dates as text

bool Digits(std::string_view text, std::size_t at, std::size_t count, unsigned& value) {
  // Checks the range before touching the text. When a character is not a digit, `value` keeps what
  // was read so far, so it means something only after true.
  if (!Inside(at, count, text.size())) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + unsigned(text[i] - '0');
  }
  return true;
}

// Seconds stop at 59, so a leap second written as 60 is refused. The upper year keeps the text
// form at four digits.
bool ValidCivil(const MediaDate& d) {
  return d.Year >= 1601 && d.Year <= 9999 && calendar::IsValidDate(d.Year, d.Month, d.Day) && d.Hour < 24 &&
         d.Minute < 60 && d.Second < 60;
}

// "yyyy?MM?dd?HH:mm:ss" with the given separators.
std::optional<MediaDate> ParseDateTime(std::string_view text, char dateSeparator, std::string_view middle) {
  // The length test comes first because the fixed positions after it depend on it. `middle` is a
  // set of allowed characters, not a string to match. Text after position 19 is accepted here and
  // left to the caller.
  if (text.size() < 19 || text[4] != dateSeparator || text[7] != dateSeparator ||
      middle.find(text[10]) == std::string_view::npos || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  MediaDate d;
  unsigned year = 0;
  if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, d.Month) || !Digits(text, 8, 2, d.Day) ||
      !Digits(text, 11, 2, d.Hour) || !Digits(text, 14, 2, d.Minute) || !Digits(text, 17, 2, d.Second)) {
    return std::nullopt;
  }
  d.Year = static_cast<int>(year);
  if (!ValidCivil(d)) return std::nullopt;
  return d;
}

// Up to seven digits of a second's fraction, in 100 ns.
std::optional<std::uint32_t> ParseFraction(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t fraction = 0;
  // Missing digits count as zeros on the right, which scales any length to 100 ns: "5" gives
  // 5000000 and "123" gives 1230000.
  for (std::size_t i = 0; i < 7; ++i) {
    const char c = i < digits.size() ? digits[i] : '0';
    if (c < '0' || c > '9') return std::nullopt;
    fraction = fraction * 10 + std::uint32_t(c - '0');
  }
  // Digits past the seventh are cut off, not rounded, but they must still be digits, or the whole
  // fraction is refused.
  for (std::size_t i = 7; i < digits.size(); ++i) {
    if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
  }
  return fraction;
}

// "+02:00", "-0530", "Z".
std::optional<int> ParseOffset(std::string_view text) {
  if (text == "Z") return 0;
  if (text.size() != 6 && text.size() != 5) return std::nullopt;
  if (text[0] != '+' && text[0] != '-') return std::nullopt;
  // The colon moves the minutes from position 3 to position 4; everything before it lies the same
  // in both forms.
  const bool colon = text.size() == 6;
  if (colon && text[3] != ':') return std::nullopt;
  unsigned hours = 0, minutes = 0;
  if (!Digits(text, 1, 2, hours) || !Digits(text, colon ? 4 : 3, 2, minutes)) return std::nullopt;
  if (hours > 14 || minutes > 59) return std::nullopt;
  const int total = static_cast<int>(hours * 60 + minutes);
  // The sign applies to the total, so "-05:30" is -330 minutes and not -300 + 30.
  return text[0] == '-' ? -total : total;
}

std::string_view Trimmed(std::string_view text) {
  // Cuts at the first NUL before trimming, because a stored text may count its terminator and
  // padding, and spaces in front of a NUL would otherwise stay. The result points into the
  // argument's memory, which must outlive it.
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// A movie's "2019-08-14T11:12:31+0200", with a fraction or "Z" where written.
std::optional<MediaDate> ParseIsoText(std::string_view text) {
  text = Trimmed(text);
  std::optional<MediaDate> d = ParseDateTime(text, '-', "T");
  if (!d) return std::nullopt;
  std::string_view rest = text.substr(19);
  if (!rest.empty() && rest[0] == '.') {
    // Without anything after the digits the search gives npos, which min turns into the end of the
    // text. For ".25+0200" the end is 3: the digits "25" become 2500000 and "+0200" is left. A
    // lone "." has no digits and is refused.
    const std::size_t end = std::min(rest.find_first_not_of("0123456789", 1), rest.size());
    const std::optional<std::uint32_t> fraction = ParseFraction(rest.substr(1, end - 1));
    if (!fraction) return std::nullopt;
    d->Fraction = *fraction;
    rest = rest.substr(end);
  }
  if (!rest.empty()) {
    d->OffsetMinutes = ParseOffset(rest);
    // Unlike an Exif offset, unreadable text after the time discards the whole date here.
    if (!d->OffsetMinutes) return std::nullopt;
  }
  d->Kind = DateKind::Created;
  return d;
}

// --- TIFF, and the Exif blocks of the other formats, which hold a TIFF

namespace Tag {
constexpr std::uint16_t GpsIfd = 0x8825, GpsTime = 0x0007, GpsDate = 0x001D;
constexpr std::uint16_t ExifIfd = 0x8769, Original = 0x9003, Digitized = 0x9004, OffsetOriginal = 0x9011,
                        OffsetDigitized = 0x9012, SubSecOriginal = 0x9291, SubSecDigitized = 0x9292;
}

// Reads a TIFF that occupies `size` bytes from `base` in the file. Offsets stored in a TIFF count
// from its header, so every one goes through Read, which keeps it inside that window and then adds
// the base. A TIFF that is the file itself has base 0 and an unbounded size.
class Tiff {
 public:
  Tiff(Reader& reader, std::uint64_t base, std::uint64_t size) : reader_(reader), base_(base), size_(size) {}

  std::optional<MediaDate> Date() {
    std::uint8_t header[8];
    if (!Read(0, header, sizeof header)) return reader_.Damage();
    // The byte order must be settled before the first U16 or U32, as both depend on little_.
    if (header[0] == 'I' && header[1] == 'I') {
      little_ = true;
    } else if (!(header[0] == 'M' && header[1] == 'M')) {
      return reader_.Damage();
    }
    if (U16(header + 2) != 42) return reader_.Damage();
    std::vector<Entry> ifd0, exif;
    if (!ReadIfd(U32(header + 4), ifd0)) return reader_.Damage();
    // Types 4 and 13 are the 32-bit ones, a plain number and a directory offset, so Value can be
    // used as it stands.
    if (const Entry* pointer = Find(ifd0, Tag::ExifIfd); pointer && (pointer->Type == 4 || pointer->Type == 13) &&
                                                         pointer->Count == 1) {
      // The result is not checked: a directory that cannot be read leaves `exif` empty, and the
      // search goes on in the first directory.
      ReadIfd(pointer->Value, exif);
    }
    std::optional<MediaDate> d;
    // The Exif directory is where the dates belong; some raws keep them in the first one.
    for (const std::vector<Entry>* entries : {&exif, &ifd0}) {
      // Both directories are asked for the original date before either is asked for the digitized
      // one, so an original date in the first directory wins over a digitized one in Exif.
      if (!d) d = DateOf(*entries, Tag::Original, Tag::SubSecOriginal, Tag::OffsetOriginal);
    }
    for (const std::vector<Entry>* entries : {&exif, &ifd0}) {
      if (!d) d = DateOf(*entries, Tag::Digitized, Tag::SubSecDigitized, Tag::OffsetDigitized);
    }
    // GPS is asked only when the file says nothing about the offset. One that is there but
    // unreadable stays marked as such and is not replaced by a derived one.
    if (d && !d->OffsetMinutes && !d->OffsetUnreadable) {
      if (const Entry* pointer = Find(ifd0, Tag::GpsIfd); pointer && (pointer->Type == 4 || pointer->Type == 13) &&
                                                          pointer->Count == 1) {
        // GPS data the file does not hold whole is a cut file's, whose date may be another.
        if (!OffsetFromGps(pointer->Value, *d)) return reader_.Damage();
      }
    }
    return d;
  }

 private:
  // Value and Inline are the same four bytes, once as a number in the file's byte order and once
  // as they lie. Text of up to four characters sits there directly, and swapping bytes would
  // scramble it.
  struct Entry {
    std::uint16_t Tag, Type;
    std::uint32_t Count, Value;
    std::array<std::uint8_t, 4> Inline;
  };

  bool Read(std::uint64_t offset, void* buffer, std::size_t size) {
    return Inside(offset, size, size_) && reader_.Read(base_ + offset, buffer, size);
  }
  std::uint16_t U16(const std::uint8_t* p) const { return little_ ? std::uint16_t(p[1] << 8 | p[0]) : Be16(p); }
  std::uint32_t U32(const std::uint8_t* p) const { return little_ ? Le32(p) : Be32(p); }

  // The entries of the directory at `offset` that can give the date.
  bool ReadIfd(std::uint32_t offset, std::vector<Entry>& entries) {
    std::uint8_t countBytes[2];
    if (!Read(offset, countBytes, 2)) return false;
    const std::uint16_t count = U16(countBytes);
    // The limit keeps the table at 1024 * 12 = 12288 bytes at most, whatever the file claims.
    if (count == 0 || count > 1024) return false;
    std::vector<std::uint8_t> table(std::size_t{count} * 12);
    // The offset is widened before the 2 is added, since near the top of 32 bits the sum would
    // wrap to the start.
    if (!Read(std::uint64_t{offset} + 2, table.data(), table.size())) return false;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* p = table.data() + i * 12;
      Entry e{U16(p), U16(p + 2), U32(p + 4), U32(p + 8), {p[8], p[9], p[10], p[11]}};
      // The range from Original to OffsetDigitized also lets tags between them through; they stay
      // unused, because Find asks for exact tags.
      if (e.Tag == Tag::ExifIfd || e.Tag == Tag::GpsIfd || (e.Tag >= Tag::Original && e.Tag <= Tag::OffsetDigitized) ||
          e.Tag == Tag::SubSecOriginal || e.Tag == Tag::SubSecDigitized) {
        entries.push_back(e);
      }
    }
    return true;
  }

  // A local time without an offset, beside GPS's UTC date and time: their difference, to the
  // nearest 15 minutes (a fix is older than the shot), where a zone can have it. False where
  // the GPS data lies outside the file.
  bool OffsetFromGps(std::uint32_t offset, MediaDate& d) {
    std::uint8_t countBytes[2];
    if (!Read(offset, countBytes, 2)) return false;
    const std::uint16_t count = U16(countBytes);
    // True means only that the file is not at fault. From here on, GPS data that is of no use
    // leaves the date without an offset, while false makes Date give the date up as damaged.
    if (count == 0 || count > 64) return true;
    std::vector<std::uint8_t> table(std::size_t{count} * 12);
    if (!Read(std::uint64_t{offset} + 2, table.data(), table.size())) return false;
    std::vector<Entry> gps;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* p = table.data() + i * 12;
      // All entries are kept, since ReadIfd's filter knows none of the GPS directory's own tags.
      gps.push_back({U16(p), U16(p + 2), U32(p + 4), U32(p + 8), {p[8], p[9], p[10], p[11]}});
    }
    std::optional<std::string> dateText;
    const Entry* time = Find(gps, Tag::GpsTime);
    const Value dateRead = Ascii(gps, Tag::GpsDate, dateText);
    if (dateRead == Value::OutsideTheFile) return false;
    // The date must be "yyyy:MM:dd", ten characters. The time must be three unsigned rationals of
    // eight bytes; these 24 do not fit in the entry, so its Value is an offset.
    if (dateRead != Value::Read || !dateText || dateText->size() != 10 || time == nullptr || time->Type != 5 ||
        time->Count != 3) {
      return true;
    }
    std::uint8_t rationals[24];
    if (!Read(time->Value, rationals, sizeof rationals)) return false;
    unsigned year = 0, month = 0, day = 0;
    if (!Digits(*dateText, 0, 4, year) || (*dateText)[4] != ':' || !Digits(*dateText, 5, 2, month) ||
        (*dateText)[7] != ':' || !Digits(*dateText, 8, 2, day)) {
      return true;
    }
    // Hours, minutes and seconds as rationals; whole ones are what a fix to 15 minutes needs.
    std::int64_t parts[3];
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t numerator = U32(rationals + i * 8), denominator = U32(rationals + i * 8 + 4);
      if (denominator == 0) return true;
      parts[i] = numerator / denominator;
    }
    // Second 60 is allowed here, since the time only goes into a difference and is never
    // formatted.
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 60) return true;
    const std::optional<std::int64_t> gpsDay =
        calendar::TicksFromCivil({static_cast<int>(year), month, day});
    const std::optional<std::int64_t> local =
        calendar::TicksFromCivil({d.Year, d.Month, d.Day, d.Hour, d.Minute, d.Second, 0});
    if (!gpsDay || !local) return true;
    const std::int64_t utc = *gpsDay + ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * calendar::TicksPerSecond;
    constexpr std::int64_t quarter = 15 * 60 * calendar::TicksPerSecond;
    const std::int64_t difference = *local - utc;
    // Half a quarter is added away from zero because integer division cuts towards zero. Local
    // 14:05:20 against 12:03:50 UTC is 7290 s; 7290 + 450 = 7740, divided by 900 gives 8 quarters,
    // or +120 minutes. A difference of -18100 s becomes -18550 and gives -20 quarters, or -300
    // minutes.
    const std::int64_t quarters = (difference + (difference >= 0 ? quarter / 2 : -quarter / 2)) / quarter;
    // More than 14 hours either way is no zone but a fix from another time: 15 hours would be 60
    // quarters, and 56 is the most accepted.
    if (quarters < -14 * 4 || quarters > 14 * 4) return true;
    d.OffsetMinutes = static_cast<int>(quarters * 15);
    // Tells users of the date that this offset was worked out and not stated.
    d.OffsetFromGps = true;
    return true;
  }

  // The first entry wins if a tag is repeated. The pointer goes into the vector, so the vector
  // must not grow while it is in use.
  static const Entry* Find(const std::vector<Entry>& entries, std::uint16_t tag) {
    for (const Entry& e : entries) {
      if (e.Tag == tag) return &e;
    }
    return nullptr;
  }

  // An ASCII value, if the tag is there. The dates' values are short: a long one is not theirs.
  enum class Value { Read, Malformed, OutsideTheFile };
  Value Ascii(const std::vector<Entry>& entries, std::uint16_t tag, std::optional<std::string>& value) {
    value.reset();
    const Entry* e = Find(entries, tag);
    // An absent tag is also Value::Read, with no text set, so callers must test `value` as well as
    // the result.
    if (e == nullptr) return Value::Read;
    if (e->Type != 2 || e->Count == 0 || e->Count > 64) return Value::Malformed;
    std::string text(e->Count, '\0');
    // Up to four bytes lie in the entry itself, as with "50" and its NUL; only longer text has an
    // offset.
    if (e->Count <= 4) {
      std::memcpy(text.data(), e->Inline.data(), e->Count);
    } else if (!Read(e->Value, text.data(), text.size())) {
      return Value::OutsideTheFile;
    }
    value = std::string(Trimmed(text));
    return Value::Read;
  }

  // A sub-second or an offset that is there and says nothing readable leaves the date as a local
  // time of whole seconds, and says so; a blank one was not stated. One that lies outside the
  // file is a cut or damaged file, whose date may be another.
  std::optional<MediaDate> DateOf(const std::vector<Entry>& entries, std::uint16_t dateTag, std::uint16_t subSecTag,
                                  std::uint16_t offsetTag) {
    std::optional<std::string> text, subSec, offset;
    // Malformed is enough to give up on the date itself, while for the fraction and the offset
    // below it only sets a mark.
    if (Ascii(entries, dateTag, text) != Value::Read) return reader_.Damage();
    // Blank or zeros, as cameras without a clock write it: none stated.
    if (!text || text->find_first_not_of(" :0") == std::string::npos) return std::nullopt;
    // Exactly 19 characters must remain after trimming, because ParseDateTime would accept further
    // text and ignore it.
    std::optional<MediaDate> d = text->size() == 19 ? ParseDateTime(*text, ':', " ") : std::nullopt;
    if (!d) return reader_.Damage();
    const Value subSecRead = Ascii(entries, subSecTag, subSec), offsetRead = Ascii(entries, offsetTag, offset);
    if (subSecRead == Value::OutsideTheFile || offsetRead == Value::OutsideTheFile) return reader_.Damage();
    if (subSecRead == Value::Malformed) {
      d->FractionUnreadable = true;
    } else if (subSec && !subSec->empty()) {
      const std::optional<std::uint32_t> fraction = ParseFraction(*subSec);
      // An unreadable fraction becomes 0 together with its mark, so that 0 can be told from a
      // stated zero.
      d->Fraction = fraction.value_or(0);
      d->FractionUnreadable = !fraction;
    }
    if (offsetRead == Value::Malformed) {
      d->OffsetUnreadable = true;
    } else if (offset && offset->find_first_not_of(" :") != std::string::npos) {
      d->OffsetMinutes = ParseOffset(*offset);
      d->OffsetUnreadable = !d->OffsetMinutes;
    }
    d->Kind = DateKind::Taken;
    return d;
  }

  Reader& reader_;
  std::uint64_t base_, size_;
  bool little_ = false;
};

// --- JPEG, PNG, WebP

std::optional<MediaDate> JpegDate(Reader& reader) {
  // Starts behind the two-byte start mark that DateOfKnownFormat has matched. Each turn moves
  // forward, so the loop ends at the picture's data or at the first read that fails.
  std::uint64_t pos = 2;
  for (;;) {
    std::uint8_t marker[2];
    if (!reader.Read(pos, marker, 2) || marker[0] != 0xFF) return reader.Damage();
    if (marker[1] == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    // The picture's data begins, or it ends: no metadata after that.
    if (marker[1] == 0xDA || marker[1] == 0xD9 || marker[1] == 0x00) return std::nullopt;
    // These markers stand alone, with no length behind them; reading one would take the next
    // marker for a size.
    if ((marker[1] >= 0xD0 && marker[1] <= 0xD8) || marker[1] == 0x01) {
      pos += 2;
      continue;
    }
    std::uint8_t lengthBytes[2];
    if (!reader.Read(pos + 2, lengthBytes, 2)) return reader.Damage();
    const std::uint16_t length = Be16(lengthBytes);
    if (length < 2) return reader.Damage();
    // The smallest useful block holds its length field, the six-byte mark and a TIFF header: 2 + 6
    // + 8 = 16.
    if (marker[1] == 0xE1 && length >= 2 + 6 + 8) {
      std::uint8_t id[6];
      if (!reader.Read(pos + 4, id, 6)) return reader.Damage();
      if (std::memcmp(id, "Exif\0\0", 6) == 0) {
        // The TIFF begins after marker, length and mark, 2 + 2 + 6 = 10 bytes on. With a length of
        // 100 it has 92 bytes. If it gives no date the walk continues, as other blocks use the
        // same marker.
        if (std::optional<MediaDate> d = Tiff(reader, pos + 10, length - 8u).Date()) return d;
      }
    }
    // The length counts its own two bytes but not the marker's, so a length of 100 puts the next
    // marker at pos + 102.
    pos += 2 + std::uint64_t{length};
  }
}

std::optional<MediaDate> PngDate(Reader& reader) {
  for (std::uint64_t pos = 8;;) {
    std::uint8_t head[8];
    if (!reader.Read(pos, head, 8)) return reader.Damage();
    const std::uint32_t length = Be32(head), type = Be32(head + 4);
    if (length > 0x7FFFFFFF) return reader.Damage();
    // The first such chunk decides; without a date in it, no later chunk is looked at.
    if (type == FourCc("eXIf")) return Tiff(reader, pos + 8, length).Date();
    if (type == FourCc("IEND")) return std::nullopt;
    // Length, type and checksum add 12 bytes to the data: a chunk of 13 bytes at 8 is followed by
    // one at 33. The checksum is not compared.
    pos += 12 + std::uint64_t{length};
  }
}

std::optional<MediaDate> WebpDate(Reader& reader, std::uint32_t riffSize) {
  // The size in the header leaves out the first eight bytes.
  const std::uint64_t end = 8 + std::uint64_t{riffSize};
  for (std::uint64_t pos = 12; pos + 8 <= end;) {
    std::uint8_t head[8];
    if (!reader.Read(pos, head, 8)) return reader.Damage();
    const std::uint32_t size = Le32(head + 4);
    if (!Inside(pos + 8, size, end)) return reader.Damage();
    if (Be32(head) == FourCc("EXIF")) {
      // Some writers keep JPEG's "Exif" mark in front of the TIFF.
      std::uint8_t id[6];
      const bool marked = size >= 6 && reader.Read(pos + 8, id, 6) && std::memcmp(id, "Exif\0\0", 6) == 0;
      // With the mark, the TIFF's window starts six bytes later and is six bytes shorter, because
      // its offsets count from its own header.
      return marked ? Tiff(reader, pos + 14, size - 6).Date() : Tiff(reader, pos + 8, size).Date();
    }
    // Chunks are padded to an even length that their size does not show: a size of 5 moves on by 8
    // + 5 + 1 = 14.
    pos += 8 + std::uint64_t{size} + (size & 1);
  }
  return std::nullopt;
}

// --- The ISO base media file: HEIF/AVIF pictures, MP4, MOV and 3GP movies

struct Box {
  std::uint32_t Type = 0;
  std::uint64_t Start = 0;  // of the payload
  // One past the last byte, or Unbounded for a top-level box that runs to the end of the file.
  std::uint64_t End = 0;
};

// The box at `pos`, which must end by `limit`.
std::optional<Box> BoxAt(Reader& reader, std::uint64_t pos, std::uint64_t limit) {
  std::uint8_t head[16];
  if (!Inside(pos, 8, limit) || !reader.Read(pos, head, 8)) return std::nullopt;
  Box box{Be32(head + 4), pos + 8, 0};
  std::uint64_t size = Be32(head);
  // A size of 1 announces the real size as 64 bits behind the type, which makes the header 16
  // bytes long.
  if (size == 1) {
    if (!Inside(pos, 16, limit) || !reader.Read(pos + 8, head + 8, 8)) return std::nullopt;
    size = Be64(head + 8);
    box.Start = pos + 16;
  } else if (size == 0) {
    // To the end of what holds it; at the top, to the end of the file.
    if (limit == Unbounded) {
      box.End = Unbounded;
      return box;
    }
    size = limit - pos;
  }
  // The size includes the header, so a smaller one is refused. This also guarantees that End lies
  // past `pos`, without which ForEachBox would stand still.
  if (size < box.Start - pos || !Inside(pos, size, limit)) return std::nullopt;
  box.End = pos + size;
  return box;
}

// The boxes of `type` directly inside [start, end), in order; at most a few dozen are looked at.
template <class Visit>
void ForEachBox(Reader& reader, std::uint64_t start, std::uint64_t end, Visit visit) {
  std::uint64_t pos = start;
  for (int i = 0; i < 64 && pos < end; ++i) {
    const std::optional<Box> box = BoxAt(reader, pos, end);
    // The visitor returns false to stop. A box that cannot be read ends the walk quietly, without
    // marking damage.
    if (!box || !visit(*box) || box->End == Unbounded) return;
    pos = box->End;
  }
}

// A small box's payload, whole.
std::optional<std::vector<std::uint8_t>> Payload(Reader& reader, const Box& box, std::size_t cap = 64 * 1024) {
  // The cap is tested before the allocation, as the size comes from the file.
  if (box.End - box.Start > cap) return std::nullopt;
  std::vector<std::uint8_t> bytes(box.End - box.Start);
  if (!reader.Read(box.Start, bytes)) return std::nullopt;
  return bytes;
}

// Reads big-endian values from a payload; once a read falls outside, every further one fails.
class Cursor {
 public:
  // Keeps a reference, so the bytes must outlive the cursor.
  explicit Cursor(const std::vector<std::uint8_t>& bytes, std::size_t at = 0) : bytes_(bytes), at_(at) {}
  bool Ok() const { return ok_; }
  std::size_t At() const { return at_; }
  // A failed read gives 0, which looks like a real value, so Ok must be asked before results
  // count. Taking 0 bytes gives 0 and does not move; ItemExtent relies on that for fields a file
  // leaves out.
  std::uint64_t Take(std::size_t size) {
    if (!ok_ || !Inside(at_, size, bytes_.size())) {
      ok_ = false;
      return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = value << 8 | bytes_[at_ + i];
    at_ += size;
    return value;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_;
  bool ok_ = true;
};

// The id of the item of type Exif in the item information box.
std::optional<std::uint32_t> ExifItemId(Reader& reader, const Box& iinf) {
  const std::optional<std::vector<std::uint8_t>> bytes = Payload(reader, iinf);
  if (!bytes) return std::nullopt;
  Cursor c(*bytes);
  const std::uint64_t version = c.Take(1);
  c.Take(3);
  const std::uint64_t count = c.Take(version == 0 ? 2 : 4);
  std::size_t pos = c.At();
  for (std::uint64_t i = 0; c.Ok() && i < count && pos + 8 <= bytes->size(); ++i) {
    Cursor e(*bytes, pos);
    const std::uint64_t size = e.Take(4);
    const std::uint64_t type = e.Take(4);
    // Refusing sizes under 8 keeps the loop moving, and the second test keeps `pos` inside the
    // payload.
    if (size < 8 || size > bytes->size() - pos) return std::nullopt;
    if (type == FourCc("infe")) {
      const std::uint64_t infeVersion = e.Take(1);
      e.Take(3);
      // Entries before version 2 carry no item type to compare.
      if (infeVersion >= 2) {
        const std::uint64_t id = e.Take(infeVersion == 2 ? 2 : 4);
        e.Take(2);
        const std::uint64_t itemType = e.Take(4);
        // The fields must end inside this entry, not in the next one: in version 2 they take 4 + 4
        // + 1 + 3 + 2 + 2 + 4 = 20 bytes.
        if (e.Ok() && e.At() <= pos + size && itemType == FourCc("Exif")) return static_cast<std::uint32_t>(id);
      }
    }
    pos += size;
  }
  return std::nullopt;
}

// Offset counts from the start of the file, or from the start of the idat payload when InIdat is
// set, until HeifDate converts the latter.
struct Extent {
  std::uint64_t Offset = 0, Length = 0;
  bool InIdat = false;
};

// Where the item lies: one extent, in the file or in the meta box's own data.
std::optional<Extent> ItemExtent(Reader& reader, const Box& iloc, std::uint32_t itemId) {
  const std::optional<std::vector<std::uint8_t>> bytes = Payload(reader, iloc);
  if (!bytes) return std::nullopt;
  Cursor c(*bytes);
  const std::uint64_t version = c.Take(1);
  c.Take(3);
  if (version > 2) return std::nullopt;
  const std::uint64_t sizes = c.Take(1), sizes2 = c.Take(1);
  // Each half byte is the width of a field: 0x44 and 0x00 mean four-byte offsets and lengths, with
  // no base and no index.
  const std::size_t offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = sizes2 >> 4,
                    indexSize = version >= 1 ? sizes2 & 15 : 0;
  for (std::size_t size : {offsetSize, lengthSize, baseSize, indexSize}) {
    if (size != 0 && size != 4 && size != 8) return std::nullopt;
  }
  // Every item's length would be none, and extents of no bytes would let a crafted box spin.
  if (lengthSize == 0) return std::nullopt;
  const std::uint64_t count = c.Take(version < 2 ? 2 : 4);
  for (std::uint64_t i = 0; c.Ok() && i < count; ++i) {
    const std::uint64_t id = c.Take(version < 2 ? 2 : 4);
    const std::uint64_t method = version >= 1 ? c.Take(2) & 15 : 0;
    c.Take(2);
    const std::uint64_t base = c.Take(baseSize);
    const std::uint64_t extents = c.Take(2);
    Extent first;
    // All pieces must be read even though only the first is kept, since the next item starts
    // behind them.
    for (std::uint64_t k = 0; c.Ok() && k < extents; ++k) {
      c.Take(indexSize);
      const std::uint64_t offset = c.Take(offsetSize), length = c.Take(lengthSize);
      if (k == 0) first = {offset, length, method == 1};
    }
    if (!c.Ok()) return std::nullopt;
    if (id != itemId) continue;
    // Pieces, another file, or no length: nothing a date needs.
    if (extents != 1 || method > 1 || first.Length == 0 || !Inside(base, first.Offset, Unbounded)) return std::nullopt;
    // The sum cannot wrap, because the test above compared both parts against Unbounded.
    first.Offset += base;
    return first;
  }
  return std::nullopt;
}

std::optional<MediaDate> HeifDate(Reader& reader, const Box& meta) {
  std::optional<Box> iinf, iloc, idat;
  // Skips the version and flags in front of the boxes. The boxes are only noted here, because they
  // may come in any order and each is needed to use the next.
  ForEachBox(reader, meta.Start + 4, meta.End, [&](const Box& box) {
    if (box.Type == FourCc("iinf")) iinf = box;
    if (box.Type == FourCc("iloc")) iloc = box;
    if (box.Type == FourCc("idat")) idat = box;
    return true;
  });
  if (!iinf || !iloc) return std::nullopt;
  const std::optional<std::uint32_t> id = ExifItemId(reader, *iinf);
  if (!id) return std::nullopt;
  std::optional<Extent> extent = ItemExtent(reader, *iloc, *id);
  if (!extent) return std::nullopt;
  if (extent->InIdat) {
    // The extent must lie within the idat payload before its start is added, or it could point at
    // unrelated bytes of the file.
    if (!idat || !Inside(extent->Offset, extent->Length, idat->End - idat->Start)) return std::nullopt;
    extent->Offset += idat->Start;
  }
  // The item begins with where its TIFF header is, after a mark such as "Exif\0\0".
  std::uint8_t skipBytes[4];
  if (extent->Length < 4 || !reader.Read(extent->Offset, skipBytes, 4)) return std::nullopt;
  const std::uint32_t skip = Be32(skipBytes);
  if (skip > extent->Length - 4) return std::nullopt;
  // With a length of 1000 and a skip of 6, the TIFF starts 10 bytes into the item and has 990
  // bytes.
  return Tiff(reader, extent->Offset + 4 + skip, extent->Length - 4 - skip).Date();
}

// QuickTime's creation date among the metadata keys, what phones write: local time with offset.
std::optional<MediaDate> KeyedCreationDate(Reader& reader, const Box& meta) {
  // QuickTime's meta box holds its boxes at once; the ISO one has a version and flags first.
  std::uint8_t first[4];
  if (!Inside(meta.Start, 4, meta.End) || !reader.Read(meta.Start, first, 4)) return std::nullopt;
  // Four zero bytes are a version and flags; anything else is already the size of the first box.
  const std::uint64_t start = meta.Start + (Be32(first) == 0 ? 4 : 0);
  std::optional<Box> keys, ilst;
  ForEachBox(reader, start, meta.End, [&](const Box& box) {
    if (box.Type == FourCc("keys")) keys = box;
    if (box.Type == FourCc("ilst")) ilst = box;
    return true;
  });
  if (!keys || !ilst) return std::nullopt;
  const std::optional<std::vector<std::uint8_t>> keyBytes = Payload(reader, *keys);
  if (!keyBytes) return std::nullopt;
  constexpr std::string_view wanted = "com.apple.quicktime.creationdate";
  if (keyBytes->size() < 8) return std::nullopt;
  const std::uint32_t count = Be32(keyBytes->data() + 4);
  std::uint32_t index = 0;
  // Version, flags and count take the first eight bytes. Each key is then a size, a four-byte
  // namespace and the name, so the wanted 32-character name has size 40.
  std::size_t at = 8;
  // Keys are numbered from 1, which leaves 0 for "not found". The count comes from the file, but
  // each turn uses up at least eight bytes of a limited payload.
  for (std::uint32_t i = 1; i <= count && index == 0; ++i) {
    if (!Inside(at, 8, keyBytes->size())) return std::nullopt;
    const std::uint32_t size = Be32(keyBytes->data() + at);
    if (size < 8 || !Inside(at, size, keyBytes->size())) return std::nullopt;
    if (std::string_view(reinterpret_cast<const char*>(keyBytes->data()) + at + 8, size - 8) == wanted) index = i;
    at += size;
  }
  if (index == 0) return std::nullopt;
  std::optional<MediaDate> date;
  ForEachBox(reader, ilst->Start, ilst->End, [&](const Box& item) {
    // In this list a box's type is the number of its key, not four letters.
    if (item.Type != index) return true;
    ForEachBox(reader, item.Start, item.End, [&](const Box& data) {
      if (data.Type != FourCc("data")) return true;
      const std::optional<std::vector<std::uint8_t>> value = Payload(reader, data, 256);
      // Type 1: UTF-8 text.
      if (value && value->size() > 8 && Be32(value->data()) == 1) {
        date = ParseIsoText(std::string_view(reinterpret_cast<const char*>(value->data()) + 8, value->size() - 8));
      }
      return false;
    });
    return false;
  });
  return date;
}

// The movie header's creation time: UTC seconds since 1904, 0 when none was written.
std::optional<MediaDate> HeaderCreationTime(Reader& reader, const Box& mvhd) {
  std::uint8_t bytes[12];
  if (!Inside(mvhd.Start, 12, mvhd.End) || !reader.Read(mvhd.Start, bytes, 12)) return std::nullopt;
  // The creation time starts at byte 4 in both versions, as 64 bits in version 1 and 32 in version
  // 0. Any other version counts as none written.
  const std::uint64_t count = bytes[0] == 1 ? Be64(bytes + 4) : bytes[0] == 0 ? Be32(bytes + 4) : 0;
  // Far past 9999, which no file time reaches.
  if (count == 0 || count > std::uint64_t{10000} * 366 * 86400) return std::nullopt;
  const std::optional<std::int64_t> epoch = calendar::TicksFromCivil({1904, 1, 1});
  // A count of 86400 gives 2 January 1904, 00:00:00.
  const calendar::CivilTime at =
      calendar::CivilFromTicks(*epoch + static_cast<std::int64_t>(count) * calendar::TicksPerSecond);
  MediaDate d;
  // Assigns only the civil part of the date; the fields MediaDate adds are set below.
  static_cast<calendar::CivilTime&>(d) = at;
  d.Kind = DateKind::Created;
  d.OffsetMinutes = 0;
  d.MovieHeader = true;
  if (!ValidCivil(d)) return std::nullopt;
  return d;
}

// The header is only remembered during the walk, because a keyed date, with its local time, is
// preferred wherever it stands. That may be directly in the movie box or in its udta box; the
// first one found is kept.
std::optional<MediaDate> MovieDate(Reader& reader, const Box& moov) {
  std::optional<Box> mvhd;
  std::optional<MediaDate> keyed;
  ForEachBox(reader, moov.Start, moov.End, [&](const Box& box) {
    if (box.Type == FourCc("mvhd")) mvhd = box;
    if (box.Type == FourCc("meta") && !keyed) keyed = KeyedCreationDate(reader, box);
    if (box.Type == FourCc("udta") && !keyed) {
      ForEachBox(reader, box.Start, box.End, [&](const Box& inner) {
        if (inner.Type == FourCc("meta")) keyed = KeyedCreationDate(reader, inner);
        return !keyed;
      });
    }
    return true;
  });
  if (keyed) return keyed;
  return mvhd ? HeaderCreationTime(reader, *mvhd) : std::nullopt;
}

std::optional<MediaDate> IsoMediaDate(Reader& reader) {
  std::optional<MediaDate> date;
  ForEachBox(reader, 0, Unbounded, [&](const Box& box) {
    // A box the file does not hold whole is a cut or damaged file.
    std::uint8_t last;
    // Reading the last byte shows that the box is there to its end without reading the rest. It is
    // done for each box visited, so even a large data box costs at most one more read.
    const bool whole = box.End != Unbounded && reader.Read(box.End - 1, &last, 1);
    if (box.Type == FourCc("meta")) date = whole ? HeifDate(reader, box) : reader.Damage();
    // The movie's boxes decide; what follows them is its data.
    if (box.Type == FourCc("moov")) {
      date = whole ? MovieDate(reader, box) : reader.Damage();
      return false;
    }
    // Without a date from a meta box the walk goes on, as a movie box may still follow.
    return !date;
  });
  return date;
}

// The first four bytes are the box's size, so the type is at 4. Movies may open with a box other
// than ftyp, hence the longer list.
bool StartsIsoMedia(const std::uint8_t* head) {
  const std::uint32_t type = Be32(head + 4);
  for (const std::uint32_t known : {FourCc("ftyp"), FourCc("moov"), FourCc("mdat"), FourCc("wide"), FourCc("free"),
                                    FourCc("skip")}) {
    if (type == known) return true;
  }
  return false;
}

}  // namespace

namespace {

std::optional<MediaDate> DateOfKnownFormat(Reader& reader, bool& known) {
  std::uint8_t head[12];
  known = true;
  if (reader.Read(0, head, sizeof head)) {
    if (head[0] == 0xFF && head[1] == 0xD8) return JpegDate(reader);
    if (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0) {
      // The file's length is not known here, so the window is unbounded and reads past the end
      // fail in the Reader.
      return Tiff(reader, 0, Unbounded).Date();
    }
    if (std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return PngDate(reader);
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0) {
      return WebpDate(reader, Le32(head + 4));
    }
    if (StartsIsoMedia(head)) return IsoMediaDate(reader);
  }
  // Reached when no signature matched, and also when the file is shorter than the 12 bytes tested.
  known = false;
  return std::nullopt;
}

}  // namespace

MediaReading ReadMediaDate(ByteSource& source, const ReadLimits& limits) {
  Reader reader(source, limits);
  bool known = false;
  MediaReading reading;
  reading.Date = DateOfKnownFormat(reader, known);
  if (!reading.Date) {
    // The order matters: a failing source also leaves the format unknown, so it is asked about
    // first. When a date was found, damage met on the way is not reported.
    reading.Missing = reader.SourceFailed() ? NoDate::Unreadable
                      : !known             ? NoDate::NotAPicture
                      : reader.Damaged()   ? NoDate::Damaged
                                           : NoDate::NotStated;
  }
  return reading;
}

std::string NoDateText(NoDate why) {
  switch (why) {
    case NoDate::NotStated: break;
    case NoDate::Damaged: return "its metadata is damaged";
    case NoDate::NotAPicture: return "not a picture or movie of a format read";
    case NoDate::Unreadable: return "it cannot be read";
  }
  return "no date taken in it";
}

std::string FormatMediaDate(const MediaDate& d) {
  char text[48];
  int length = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u", d.Year, d.Month, d.Day, d.Hour,
                             d.Minute, d.Second);
  std::string result(text, static_cast<std::size_t>(length));
  // Seven places keep the leading zeros, then the trailing ones go: 50000 becomes ".0050000" and
  // then ".005". Zero is left out beforehand, so the loop meets another digit before the point.
  if (d.Fraction != 0) {
    std::snprintf(text, sizeof text, ".%07u", static_cast<unsigned>(d.Fraction));
    std::string fraction(text);
    while (fraction.back() == '0') fraction.pop_back();
    result += fraction;
  }
  if (d.OffsetMinutes) {
    if (*d.OffsetMinutes == 0) return result + "Z";
    // The sign is written separately because dividing would lose it under an hour: -30 / 60 is 0,
    // yet the text must be "-00:30". Likewise -330 gives "-05:30".
    const int minutes = *d.OffsetMinutes < 0 ? -*d.OffsetMinutes : *d.OffsetMinutes;
    std::snprintf(text, sizeof text, "%c%02d:%02d", *d.OffsetMinutes < 0 ? '-' : '+', minutes / 60, minutes % 60);
    result += text;
  }
  return result;
}

}  // namespace chronoset::metadata
