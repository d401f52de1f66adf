// Both programs carry the process manifest, and Windows reads from it what they need: run as
// invoked (no file virtualisation), known from Vista to 11, no DPI awareness, classic controls.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <cctype>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Filled by main from the command line before the tests run. The test asserts that exactly two
// paths arrived, as a loop over none would pass without checking a thing.
std::vector<std::wstring> programs;

// The Windows path of a path the test runner passed: under Wine a Unix one.
std::wstring WindowsPathOf(const char* path) {
  using GetDosFileName = WCHAR*(CDECL*)(LPCSTR);
  // Only Wine's kernel32 exports this function, so it is looked up at run time: on Windows the
  // result is null and the path is taken as it stands.
  const auto convert = reinterpret_cast<GetDosFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (path[0] != '/' || !convert) return std::wstring(path, path + std::strlen(path));
  WCHAR* converted = convert(path);
  if (!converted) return {};
  std::wstring result = converted;
  // Wine allocates the returned string on the process heap, so it goes back there once copied.
  HeapFree(GetProcessHeap(), 0, converted);
  return result;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The layout of today's SDK, which Wine answers with; this mingw-w64's lacks MaxVersionTested.
struct CompatibilityElement {
  GUID Id;
  ACTCTX_COMPATIBILITY_ELEMENT_TYPE Type;
  ULONGLONG MaxVersionTested;
};
// The query fills this block by offset. With MaxVersionTested each element takes 32 bytes; without
// it 20, and the second id would be read from the wrong place. Eight slots leave room beyond the
// five ids expected.
struct CompatibilityInformation {
  DWORD ElementCount;
  CompatibilityElement Elements[8];
};

// A resource named by number passes that number in the pointer itself, so it is stored as an
// integer and not read as text. Returning TRUE keeps the enumeration going, so that a second
// manifest would show up.
BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
  reinterpret_cast<std::vector<ULONG_PTR>*>(names)->push_back(reinterpret_cast<ULONG_PTR>(name));
  return TRUE;
}

TEST(Manifest, BothProgramsRunAsInvokedOnVistaTo11WithoutDpiAwarenessOrCommonControls6) {
  ASSERT_EQ(programs.size(), 2u) << "usage: manifest_tests CHRONS32.EXE CHRONSET.EXE";
  const char* supported[] = {"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"};
  for (const std::wstring& program : programs) {
    SCOPED_TRACE(Narrow(program));
    const HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << GetLastError();
    std::vector<ULONG_PTR> names;
    EnumResourceNamesW(module, RT_MANIFEST, CollectName, reinterpret_cast<LONG_PTR>(&names));
    EXPECT_EQ(names, std::vector<ULONG_PTR>{1}) << "one manifest, the process one";
    const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(resource, nullptr);
    // The text is copied before FreeLibrary, which unmaps the resource, and by its size, as the
    // data need not end in a null.
    const std::string text(static_cast<const char*>(LockResource(LoadResource(module, resource))),
                           SizeofResource(module, resource));
    FreeLibrary(module);
    EXPECT_NE(text.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">false</dpiAware>"),
              std::string::npos);
    EXPECT_EQ(text.find("dpiAwareness"), std::string::npos);

    // What the loader makes of it: a manifest it cannot parse gives no context.
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = program.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    const HANDLE context = CreateActCtxW(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << GetLastError();

    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
    ASSERT_TRUE(QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext, &level, sizeof level,
                             nullptr));
    EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(level.UiAccess, 0u);

    CompatibilityInformation compatibility{};
    ASSERT_TRUE(QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext, &compatibility,
                             sizeof compatibility, nullptr));
    ASSERT_LE(compatibility.ElementCount, std::size(compatibility.Elements));
    std::vector<std::string> ids;
    for (DWORD i = 0; i < compatibility.ElementCount; ++i) {
      EXPECT_EQ(compatibility.Elements[i].Type, ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS);
      // The text form of a GUID is 38 characters and a null, so 40 is enough. Its hex digits come
      // in upper case, hence the lowering before the comparison, which also checks the order of
      // the ids.
      wchar_t id[40];
      StringFromGUID2(compatibility.Elements[i].Id, id, 40);
      std::string lower = Narrow(id);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      ids.push_back(lower);
    }
    EXPECT_EQ(ids, std::vector<std::string>(std::begin(supported), std::end(supported)));

    // The program's own manifest and nothing it depends on, such as common controls 6.
    ACTIVATION_CONTEXT_DETAILED_INFORMATION details{};
    SIZE_T needed = 0;
    if (!QueryActCtxW(0, context, nullptr, ActivationContextDetailedInformation, &details, sizeof details, &needed)) {
      // The structure is followed by its strings, so the first call can fail and report the size
      // needed. Once this block ends, string pointers copied into details point into a freed
      // buffer; only plain values such as the count may be read.
      std::vector<char> more(needed);
      ASSERT_TRUE(QueryActCtxW(0, context, nullptr, ActivationContextDetailedInformation, more.data(), more.size(),
                               nullptr));
      std::memcpy(&details, more.data(), sizeof details);
    }
    // One is the program's own assembly; a dependency would add a second.
    EXPECT_EQ(details.ulAssemblyCount, 1u);
    ReleaseActCtx(context);
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) programs.push_back(WindowsPathOf(argv[i]));
  return RUN_ALL_TESTS();
}
