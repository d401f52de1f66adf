/*
 * Upper-cases UTF-8 text character by character, through UTF-16 on Windows and a C.UTF-8 locale
 * elsewhere.
 */
#include "MemoryFileServices.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <clocale>
#include <cwchar>
#include <cwctype>
#include <stdexcept>
#endif

namespace chronoset::fakes {

#ifdef _WIN32
// The C library there knows ASCII alone.
std::string UnicodeUpperCase(std::string_view text) {
  std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), static_cast<int>(wide.size()));
  CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  std::string upper(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), upper.data(), static_cast<int>(upper.size()),
                      nullptr, nullptr);
  return upper;
}
#else
std::string UnicodeUpperCase(std::string_view text) {
  // Made at the first call and kept for the later ones.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (utf8 == nullptr) throw std::runtime_error("no C.UTF-8 locale");
  // mbrtowc and wcrtomb take no locale argument, so this thread's own is switched and put back
  // before returning.
  const locale_t before = uselocale(utf8);
  std::string upper;
  std::mbstate_t in{}, out{};
  char bytes[MB_LEN_MAX];
  for (std::size_t i = 0; i < text.size();) {
    wchar_t c;
    const std::size_t length = std::mbrtowc(&c, text.data() + i, text.size() - i, &in);
    // mbrtowc reports bad or cut-off input as -1 or -2, which as size_t exceed what is left.
    if (length == 0 || length > text.size() - i) {
      // A NUL, or not UTF-8: the byte as it is.
      upper += text[i++];
      in = {};
      continue;
    }
    upper.append(bytes, std::wcrtomb(bytes, static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), utf8)), &out));
    i += length;
  }
  uselocale(before);
  return upper;
}
#endif

}  // namespace chronoset::fakes
