// The change run and the subdirectory scan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DateTimeText.h"
#include "FileServices.h"
#include "RunView.h"

namespace chronoset {

inline constexpr int DirTableLimit = 15000;

struct RunState {
  std::string WildcardText;
  std::string PathText;
  std::string FileName;
  std::string TimeText;
  std::string DateText;
  std::string CurrentDir;
  std::vector<std::string> DirTable = std::vector<std::string>(DirTableLimit + 1);  // [0] scratch
  std::int32_t InputError = 0;
  std::int32_t FindResult = 0;
  HFile FileHandle = InvalidHandle;
  std::int32_t DirCount = 0;
  std::int32_t NewDirCount = 0;
  std::int32_t LevelEnd = 0;
  std::int32_t LevelSize = 0;
  bool FileFound = false;
  TSearchRec SearchRec;
  FILETIME LastWriteTime;

  // What the run did, for an honest final message.
  TDateTime NewMoment = 0;
  std::int32_t ChangedCount = 0;
  std::int32_t UnchangedCount = 0;
  std::int32_t UnsearchedDirCount = 0;
  bool Working = false;
};

template <class Edition>
class ChangeRun {
 public:
  ChangeRun(FileServices& files, RunView& view, const DateTimeText<Edition>& text)
      : files_(files), view_(view), text_(text) {}

  void BtnChangeClick();
  void CollectSubdirectories();

  RunState State;

 private:
  bool CheckDate();
  bool CheckTime();
  bool CheckPath();
  bool CheckDrive();
  void ProcessDirectories();
  void ChangeEntryTimes(DosFileDate newDate);
  void ShowFinalMessage();

  FileServices& files_;
  RunView& view_;
  const DateTimeText<Edition>& text_;
};

}  // namespace chronoset
