// The preview window's class and its controls' identifiers, which its tests find them by.
#pragma once

namespace chronoset::ui::preview {

inline constexpr wchar_t WindowClassName[] = L"ChronosetPreview";

enum ControlId : int {
  IdNone = -1,
  IdFolder = 100, IdSubfolders, IdPatterns, IdExclusions, IdEntries, IdTimeFrom, IdDate, IdTime, IdShift,
  IdWrite, IdCreation, IdAccess, IdPreview, IdStop, IdApply, IdList, IdProgress, IdStatus,
};

}  // namespace chronoset::ui::preview
