/*
 * Reads WIN.INI entries through the wide profile functions, converting the arguments from UTF-8
 * and the text found back to UTF-8 by way of the ANSI set. The settings loader hands such a reader
 * to the shared 16-bit settings code.
 */
#include "WinIniProfileReader.h"

#include <windows.h>
#undef GetProfileString
#undef GetProfileInt

#include <vector>

#include "DosText.h"

namespace chronoset {

std::string WinIniProfileReader::GetProfileString(const std::string& section, const std::string& key,
                                                  const std::string& defaultText, std::size_t room) {
  if (room == 0) return {};
  std::vector<wchar_t> buffer(room);
  // room includes the terminator and size does not: a room of 5 yields at most 4 wide characters.
  const DWORD size = GetProfileStringW(dos::Utf8ToWide(section).c_str(), dos::Utf8ToWide(key).c_str(),
                                       dos::Utf8ToWide(defaultText).c_str(), buffer.data(),
                                       static_cast<DWORD>(room));
  return dos::WideToAnsiUtf8(std::wstring(buffer.data(), size));
}

int WinIniProfileReader::GetProfileInt(const std::string& section, const std::string& key, int defaultValue) {
  // The platform returns an unsigned value; the cast brings a default of -1 back as -1.
  return static_cast<int>(
      GetProfileIntW(dos::Utf8ToWide(section).c_str(), dos::Utf8ToWide(key).c_str(), defaultValue));
}

void LoadDateTimeSettingsFromWinIni(DateTimeSettings& settings) {
  WinIniProfileReader profile;
  LoadDateTimeSettings16(profile, settings);
}

}  // namespace chronoset
