// Sidecars: the photo export's JSON and the editors' XMP, read bounded, and found by every name
// the export writes for them; a name that fits two pictures is nobody's.
#include <gtest/gtest.h>

#include <map>

#include "engine/Sidecar.h"

namespace chronoset::sidecar {
namespace {

TEST(JsonSidecar, TakenTimeElseCreationTimeInUtcSeconds) {
  const struct {
    const char* Text;
    const char* Date;  // formatted; none: no date
    const char* Title;
  } cases[] = {
      {R"({"title":"IMG_1.jpg","creationTime":{"timestamp":"1700000000"},"photoTakenTime":{"timestamp":"1565781151","formatted":"14 Aug 2019"}})",
       "2019-08-14T11:12:31Z", "IMG_1.jpg"},
      {R"({"title":"a.jpg","photoTakenTime":{"timestamp":"0"},"creationTime":{"timestamp":1565781151}})",
       "2019-08-14T11:12:31Z", "a.jpg"},
      {R"({"title":"a.jpg","photoTakenTime":{"timestamp":"15x"}})", nullptr, "a.jpg"},
      {R"({"title":"a.jpg","photoTakenTime":{"timestamp":"999999999999"}})", nullptr, "a.jpg"},
      {R"({"title":"a.jpg","photoTakenTime":{"timestamp":9223372036854775807}})", nullptr, "a.jpg"},
      {R"({"photoTakenTime":"1565781151"})", nullptr, ""},
      {R"([1,2])", nullptr, ""},
      {R"({"title":"cut)", nullptr, ""},
  };
  for (const auto& c : cases) {
    const JsonSidecar got = ReadJsonSidecar(c.Text);
    EXPECT_EQ(got.Date ? FormatSidecarDate(*got.Date) : "", c.Date ? c.Date : "") << c.Text;
    EXPECT_EQ(got.Title, c.Title) << c.Text;
  }
  EXPECT_TRUE(ReadJsonSidecar(std::string(MaxSidecarBytes + 1, ' ')).Damaged);
}

TEST(XmpSidecar, BothSpellingsInTheOrderOfThePropertiesWithTheirOffsets) {
  const struct {
    const char* Text;
    const char* Date;
  } cases[] = {
      {R"(<rdf:Description rdf:about="" xmp:CreateDate="2020-01-01T10:00:00" exif:DateTimeOriginal="2019-08-14T11:12:31.25+02:00"/>)",
       "2019-08-14T11:12:31.25+02:00"},
      {"<rdf:Description>\n <exif:DateTimeOriginal>2019-08-14T11:12:31</exif:DateTimeOriginal>\n</rdf:Description>",
       "2019-08-14T11:12:31"},
      {R"(<x xmp:CreateDate = '2018-02-03T04:05Z'/>)", "2018-02-03T04:05:00Z"},
      {R"(<x photoshop:DateCreated="2017-06-01"/>)", "2017-06-01"},
      // A damaged first property gives way to the next one.
      {R"(<x exif:DateTimeOriginal="2019-02-30T00:00:00" xmp:CreateDate="2016-01-02T03:04:05-05:30"/>)",
       "2016-01-02T03:04:05-05:30"},
      // Only whole property names count.
      {R"(<x myexif:DateTimeOriginal="2019-08-14T11:12:31"/>)", ""},
      {R"(<x exif:DateTimeOriginal="2019-08-14T11:12:31)", ""},
      {R"(<x exif:DateTimeOriginal="2019"/>)", ""},
  };
  for (const auto& c : cases) {
    const std::optional<SidecarDate> got = ReadXmpSidecar(c.Text);
    EXPECT_EQ(got ? FormatSidecarDate(*got) : "", c.Date) << c.Text;
  }
}

// Every shape of name the export writes, a sidecar that names another file, and names that fit
// two pictures.
TEST(SidecarNames, EveryShapeTheExportWrites) {
  const std::string longName = "Screenshot_2024-03-05-10-11-12-345_com.example.app.jpg";  // 54
  const std::string longCut = longName.substr(0, 46);
  const std::vector<std::string> names = {
      "IMG_0001.JPG", "IMG_0001.JPG.json",
      "IMG_0002.jpg", "IMG_0002.jpg.supplemental-metadata.json",
      "IMG_20240101_123456789_HDR.jpg", "IMG_20240101_123456789_HDR.jpg.supplemental-me.json",
      longName, longCut + ".json",
      "PXL_1(1).jpg", "PXL_1.jpg(1).json", "PXL_1.jpg", "PXL_1.jpg.json",
      "PXL_2(2).jpg", "PXL_2.jpg.supplemental-metadata(2).json",
      "IMG_0003.jpg", "IMG_0003.json",
      "IMG_0004.jpg", "IMG_0004-edited.jpg", "IMG_0004-bearbeitet.jpg", "IMG_0004.jpg.json",
      "odd name.jpg", "renamed by the export.json",
      "lonely.jpg", "speaks of another.json",
      "DSC_1.NEF", "DSC_1.xmp", "DSC_2.tif", "DSC_2.tif.xmp", "DSC_2.xmp",
      "twin.jpg", "twin.png", "twin.json",
  };
  const std::map<std::string, std::string> titles = {
      {"renamed by the export.json", "odd name.jpg"}, {"speaks of another.json", "elsewhere.jpg"}};
  const SidecarNames sidecars(names);
  const auto titleOf = [&](const std::string& sidecar) {
    const auto it = titles.find(sidecar);
    return it == titles.end() ? std::string() : it->second;
  };
  const struct {
    std::string Picture, Sidecar, Missing;
    bool ByTitle = false;
  } cases[] = {
      {"IMG_0001.JPG", "IMG_0001.JPG.json", ""},
      {"IMG_0002.jpg", "IMG_0002.jpg.supplemental-metadata.json", ""},
      {"IMG_20240101_123456789_HDR.jpg", "IMG_20240101_123456789_HDR.jpg.supplemental-me.json", ""},
      {longName, longCut + ".json", ""},
      {"PXL_1(1).jpg", "PXL_1.jpg(1).json", ""},
      {"PXL_1.jpg", "PXL_1.jpg.json", ""},
      {"PXL_2(2).jpg", "PXL_2.jpg.supplemental-metadata(2).json", ""},
      {"IMG_0003.jpg", "IMG_0003.json", ""},
      {"IMG_0004-edited.jpg", "IMG_0004.jpg.json", ""},
      {"IMG_0004-bearbeitet.jpg", "IMG_0004.jpg.json", ""},
      {"odd name.jpg", "renamed by the export.json", "", true},
      {"lonely.jpg", "", "no sidecar"},
      {"DSC_1.NEF", "DSC_1.xmp", ""},
      {"DSC_2.tif", "DSC_2.tif.xmp", ""},
      {"twin.jpg", "", "twin.json fits other pictures too"},
      {"twin.png", "", "twin.json fits other pictures too"},
  };
  for (const auto& c : cases) {
    const SidecarMatch got = sidecars.Find(c.Picture, titleOf);
    EXPECT_EQ(got.Name.value_or(""), c.Sidecar) << c.Picture;
    EXPECT_EQ(got.Missing, c.Missing) << c.Picture;
    if (got.Name) {
      EXPECT_EQ(got.ByTitle, c.ByTitle) << c.Picture;
    }
  }
  // A cut name fits only where the export cuts: a short one that is a prefix is another's.
  EXPECT_EQ(SidecarNames({"IMG_1.jpg", "IMG_.json"}).Find("IMG_1.jpg", {}).Missing, "no sidecar");
  EXPECT_EQ(SidecarNames({"a.jpg", "a.jpg.json", "a.jpg.supplemental-metadata.json"}).Find("a.jpg", {}).Missing,
            "2 sidecars: a.jpg.json, a.jpg.supplemental-metadata.json");
}

}  // namespace
}  // namespace chronoset::sidecar
