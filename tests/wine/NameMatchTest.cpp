// The selection's in-process matching against the platform's own search: for each pattern of
// the table, the names a search delivers are the names the matcher takes by long or short name.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "TestFiles.h"
#include "engine/Selection.h"
#include "engine/win32/Win32FileServices.h"

namespace chronoset::wine {
namespace {

using win32::Narrow;
using win32::Widen;

// The temporary directory leaves the current directory on C: when it goes; the other tests
// expect to start where the runner put them.
class NameMatch : public testing::Test {
 protected:
  void TearDown() override {
    dir.reset();
    SetCurrentDirectoryW(started.c_str());
  }
  std::wstring started = [] {
    wchar_t buffer[MAX_PATH];
    return std::wstring(buffer, GetCurrentDirectoryW(MAX_PATH, buffer));
  }();
  std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
};

TEST_F(NameMatch, TakesWhatThePlatformsSearchDelivers) {
  const TempDir& dir = *this->dir;
  const char* names[] = {"README", "a.txt", "A.TXT.bak", "a.b.txt", "ab.txt", "abc.txt", "x.jpeg", "x.jpg",
                         "photo 2024.heic", "photo.heic2", ".hidden", "node_modules", "Käse.txt", "long name.text",
                         "noext.", "IMG_0001.JPG", "a", "ab",
                         // Scripts whose capitals the platform's case table pairs with their small
                         // letters, some in blocks far apart (Georgian, Cherokee), one beyond
                         // the 16-bit range (Deseret).
                         "Ảnh 1.jpg", "ảnh 2.jpg", "Ș1.jpg", "ș2.jpg", "ş3.jpg", "Ґ1.jpg", "ґ2.jpg",
                         "σοφία.png", "ΣΟΦΌΣ.png", "Բարև.jpg", "ჰ.txt", "Ꮳ.txt", "ꮳꮳ.txt", "𐐨.txt",
                         "ǅ.txt", "ǆǆ.txt", "ſ.txt", "Ǆǅǆ.txt"};
  for (const char* name : names) {
    // "a.txt" and "A.TXT.bak" differ; names that differ in case alone cannot both be there.
    if (std::string(name) == "noext.") continue;  // the platform drops a trailing dot
    MakeFile(dir / name);
  }
  win32::Win32FileServices files;
  std::vector<TSearchRec> entries;
  TSearchRec rec;
  constexpr std::uint32_t all = Attr::ReadOnly | Attr::Hidden | Attr::SysFile | Attr::Archive | Attr::Directory;
  for (int code = files.StartDirSearch(dir / "*", all, rec); code == 0; code = files.NextDirEntry(rec)) {
    if (rec.Name != "." && rec.Name != "..") entries.push_back(rec);
  }
  files.EndDirSearch(rec);
  ASSERT_EQ(entries.size(), std::size(names) - 1);

  // Wine's own search departs from Windows' where `?` meets a dot or a name's end (Windows lets
  // it take no character there: "a?.txt" finds a.txt) and for a trailing dot ("*." finds only
  // names without one on Windows): the native table holds those cases, as Windows reads them.
  const char* patterns[] = {"*",     "*.*",   "*.txt",  "*.TXT",  "a?c.txt", "?",      "a*",     "*.jp*g",
                            "*.jpe", "*.heic", "photo*.*", "*~*", "*.t?t",   "k*",     "KÄSE.*", "*.b*",
                            "*a",    "a.*",   "*.text", "*.tex",  "long*",   "IMG_*",  "*s",     ".*",
                            "*b*.txt", "ảnh*",  "ẢNH*",  "ẢNH 2.JPG", "ș*",  "Ș*",     "ş*",     "ґ*",
                            "Ґ*",      "σ*",    "ΣΟΦ*",  "*ς*",    "բ*",      "ჰ*",     "Ჰ*",     "Ꮳ*",
                            "ꮳ*",      "𐐀*",    "𐐨*",    "ǆ*",     "Ǆ*",      "ǅ*",     "S*",     "s.*"};
  for (const char* pattern : patterns) {
    std::set<std::string> searched, matched;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(win32::ExtendedPath(dir / pattern).c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = Narrow(data.cFileName);
        if (name != "." && name != "..") searched.insert(name);
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
    const NamePattern matcher(pattern, files);
    for (const TSearchRec& entry : entries) {
      if (matcher.Matches(entry)) matched.insert(entry.Name);
    }
    EXPECT_EQ(matched, searched) << pattern;
  }
}

}  // namespace
}  // namespace chronoset::wine
