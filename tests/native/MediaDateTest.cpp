#include "engine/metadata/MediaDate.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/native/MediaFixtures.h"

namespace chronoset::metadata {
namespace {

using fixtures::MediaFixture;

// Counts what a reading asks of the file.
class CountingSource : public ByteSource {
 public:
  // bytes_ is declared before memory_, so it is filled first and the pointer and size handed on
  // are those of the moved-in vector.
  explicit CountingSource(std::vector<std::uint8_t> bytes)
      : bytes_(std::move(bytes)), memory_(bytes_.data(), bytes_.size()) {}
  // Bytes adds the size asked for, not the size delivered, and failed calls count too.
  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
    ++Reads;
    Bytes += size;
    return Fail ? -1 : memory_.ReadAt(offset, buffer, size);
  }
  int Reads = 0;
  std::uint64_t Bytes = 0;
  bool Fail = false;

 private:
  std::vector<std::uint8_t> bytes_;
  MemorySource memory_;
};

// An unknown name marks the test failed but does not stop it: the caller goes on with no bytes.
std::vector<std::uint8_t> BytesOf(const std::string& name) {
  for (const MediaFixture& f : fixtures::MediaFixtures()) {
    if (name == f.Name) return {f.Data, f.Data + f.Size};
  }
  ADD_FAILURE() << "no fixture " << name;
  return {};
}

std::string Reading(const std::vector<std::uint8_t>& bytes) {
  MemorySource source(bytes.data(), bytes.size());
  const std::optional<MediaDate> date = ReadMediaDate(source).Date;
  return date ? FormatMediaDate(*date) : "-";
}

std::map<std::string, std::string> Expected() {
  std::map<std::string, std::string> expected;
  std::istringstream lines(fixtures::ExpectedDates);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) expected[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return expected;
}

// Every fixture reads as the independent metadata tool read it, but where the tool passes a
// date on that no calendar has.
TEST(MediaDate, ReadsEveryFixtureAsTheMetadataToolDoes) {
  std::map<std::string, std::string> expected = Expected();
  // An offset no zone has leaves a local time, where the tool passes the offset on.
  // Without an offset, GPS's UTC time gives one, to the nearest 15 minutes, where a zone can.
  const std::map<std::string, std::string> deliberate = {{"impossible.jpg", "-"},
                                                         {"bad-offset.jpg", "2019-08-14T11:12:31.25"},
                                                         {"gps.jpg", "2019-08-14T11:12:31+02:00"},
                                                         {"gps-half.jpg", "2019-08-14T14:45:00+05:30"}};
  ASSERT_EQ(expected.size(), fixtures::MediaFixtures().size());
  for (const auto& [name, value] : deliberate) expected.at(name) = value;
  for (const MediaFixture& f : fixtures::MediaFixtures()) {
    const std::vector<std::uint8_t> bytes(f.Data, f.Data + f.Size);
    EXPECT_EQ(Reading(bytes), expected.at(f.Name)) << f.Name;
    MemorySource source(bytes.data(), bytes.size());
    if (const std::optional<MediaDate> date = ReadMediaDate(source).Date) {
      const std::string name = f.Name;
      const bool movie = name.ends_with(".mp4") || name.ends_with(".mov") || name.ends_with(".3gp");
      EXPECT_EQ(date->Kind, movie ? DateKind::Created : DateKind::Taken) << f.Name;
    }
  }
}

// A file cut anywhere gives its date or none, never another.
TEST(MediaDate, ACutFileNeverGivesAnotherDate) {
  for (const MediaFixture& f : fixtures::MediaFixtures()) {
    const std::vector<std::uint8_t> whole(f.Data, f.Data + f.Size);
    const std::string full = Reading(whole);
    // Starts at the empty file and stops one byte short of the whole.
    for (std::size_t length = 0; length < whole.size(); ++length) {
      const std::string cut = Reading({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)});
      if (cut != "-") {
        EXPECT_EQ(cut, full) << f.Name << " cut at " << length;
      }
    }
  }
}

TEST(MediaDate, APictureCostsOneReadAndAFailingSourceNoDate) {
  CountingSource picture(BytesOf("offset.jpg"));
  ASSERT_TRUE(ReadMediaDate(picture).Date);
  EXPECT_EQ(picture.Reads, 1);
  CountingSource failing(BytesOf("offset.jpg"));
  failing.Fail = true;
  const MediaReading failed = ReadMediaDate(failing);
  EXPECT_FALSE(failed.Date);
  EXPECT_EQ(failed.Missing, NoDate::Unreadable);
}

// A damaged neighbour of the date taken is named, and the date stands without it; a file
// without a date says why.
TEST(MediaDate, SaysWhatWasNotReadAndWhy) {
  const struct {
    const char* Name;
    bool OffsetUnreadable, FractionUnreadable;
  } kept[] = {{"bad-offset.jpg", true, false}, {"bad-subsec.jpg", false, true}, {"offset.jpg", false, false}};
  for (const auto& c : kept) {
    const std::vector<std::uint8_t> bytes = BytesOf(c.Name);
    MemorySource source(bytes.data(), bytes.size());
    const std::optional<MediaDate> date = ReadMediaDate(source).Date;
    ASSERT_TRUE(date) << c.Name;
    EXPECT_EQ(date->OffsetUnreadable, c.OffsetUnreadable) << c.Name;
    EXPECT_EQ(date->FractionUnreadable, c.FractionUnreadable) << c.Name;
  }
  const struct {
    const char* Name;
    NoDate Why;
  } missing[] = {
      {"nodate.jpg", NoDate::NotStated},   {"plain.jpg", NoDate::NotStated},     {"blank.jpg", NoDate::NotStated},
      {"nodate.mp4", NoDate::NotStated},   {"cut.jpg", NoDate::Damaged},         {"cut.mp4", NoDate::Damaged},
      {"far-offset.jpg", NoDate::Damaged}, {"long-box.mp4", NoDate::Damaged},    {"impossible.jpg", NoDate::Damaged},
      {"text.jpg", NoDate::NotAPicture},
  };
  for (const auto& c : missing) {
    const std::vector<std::uint8_t> bytes = BytesOf(c.Name);
    MemorySource source(bytes.data(), bytes.size());
    const MediaReading reading = ReadMediaDate(source);
    EXPECT_FALSE(reading.Date) << c.Name;
    EXPECT_EQ(reading.Missing, c.Why) << c.Name;
  }
}

// A movie whose data comes before its header: the data is passed over, not read.
TEST(MediaDate, ReadsOnlyTheBoxesThatHoldTheDate) {
  const std::vector<std::uint8_t> movie = BytesOf("header.mp4");
  const std::uint32_t padding = 16u << 20;
  std::vector<std::uint8_t> large = {std::uint8_t(padding >> 24), std::uint8_t(padding >> 16),
                                     std::uint8_t(padding >> 8), std::uint8_t(padding), 'f', 'r', 'e', 'e'};
  large.resize(padding);
  const std::size_t ftypSize = movie[3];
  large.insert(large.begin(), movie.begin(), movie.begin() + static_cast<std::ptrdiff_t>(ftypSize));
  large.insert(large.end(), movie.begin() + static_cast<std::ptrdiff_t>(ftypSize), movie.end());
  CountingSource source(std::move(large));
  const std::optional<MediaDate> date = ReadMediaDate(source).Date;
  ASSERT_TRUE(date);
  EXPECT_EQ(FormatMediaDate(*date), "2019-08-14T09:12:31Z");
  EXPECT_LT(source.Bytes, 128u * 1024);
  // Within a limit smaller than the movie's boxes need, none.
  CountingSource limited(BytesOf("header.mp4"));
  EXPECT_FALSE(ReadMediaDate(limited, ReadLimits{100, 256}).Date);
}

}  // namespace
}  // namespace chronoset::metadata
