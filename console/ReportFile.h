// The report's file: made (or replaced) before the run, written in pieces as the run goes.
#pragma once

#include <windows.h>

#include <string>

#include "console/Report.h"

namespace chronoset::console {

class ReportFile : public ReportSink {
 public:
  ReportFile() = default;
  ~ReportFile() override;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  // 0 when made, else the system's code; others may read it meanwhile.
  DWORD Create(const std::string& path);
  // Raise where the file takes no more: a run that cannot report stops.
  void Write(std::string_view bytes) override;
  void Flush() override;
  // Whether `path` leads to this report: a run whose tree holds it passes it over.
  bool IsAt(const std::string& path) const;

 private:
  std::string path_;
  std::wstring leaf_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace chronoset::console
