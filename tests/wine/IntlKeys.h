// "intl" keys of WIN.INI written for one test; the old values come back afterwards.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace chronoset::wine {

class IntlKeys {
 public:
  IntlKeys() = default;
  IntlKeys(const IntlKeys&) = delete;
  IntlKeys& operator=(const IntlKeys&) = delete;
  // Backwards, so that a key set twice gets its first value back.
  ~IntlKeys() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      WriteProfileStringW(L"intl", it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    }
  }
  void Set(const std::wstring& key, const std::wstring& value) {
    wchar_t buffer[256];
    const wchar_t* missing = L"\x01missing";
    const DWORD size = GetProfileStringW(L"intl", key.c_str(), missing, buffer, 256);
    const std::wstring old(buffer, size);
    saved_.emplace_back(key, old == missing ? std::nullopt : std::optional<std::wstring>(old));
    ASSERT_TRUE(WriteProfileStringW(L"intl", key.c_str(), value.c_str()));
  }
  // Day, month, four-digit year with full stops; 24 hours with leading zero.
  void SetGerman() {
    Set(L"sShortDate", L"dd.MM.yyyy");
    Set(L"sDate", L".");
    Set(L"sTime", L":");
    Set(L"iTLZero", L"1");
    Set(L"iTime", L"1");
  }

 private:
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

}  // namespace chronoset::wine
