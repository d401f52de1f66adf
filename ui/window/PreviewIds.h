// The preview window's class and its controls' identifiers, which its tests find them by.
#pragma once

namespace chronoset::ui::preview {

inline constexpr wchar_t WindowClassName[] = L"ChronosetPreview";

enum ControlId : int {
  IdNone = -1,
  IdFolder = 100, IdSubfolders, IdPatterns, IdExclusions, IdEntries, IdTimeFrom, IdDate, IdTime, IdShift,
  IdWrite, IdCreation, IdAccess, IdPreview, IdStop, IdApply, IdOnlyChanges, IdOnlyProblems, IdSortBy, IdCopyCommand,
  IdList, IdProgress, IdStatus, IdThen, IdLayout, IdSourcePath, IdBrowse, IdSince, IdBefore,
  IdSourceShift, IdMovieLocal, IdHistory, IdTodaysOffset,
};

// The undo history's window: the runs that can be undone, and what the chosen one's undo puts
// back. Its Close is IDCANCEL.
inline constexpr wchar_t HistoryClassName[] = L"ChronosetUndoHistory";
enum HistoryControlId : int { IdRuns = 200, IdUndoRun, IdPutBack, IdHistoryProgress, IdHistoryStatus };

// The file under the user's roaming application data where the window keeps its size and choices.
inline constexpr wchar_t SettingsFile[] = L"Chronoset\\CHRONWIN.ini";

}  // namespace chronoset::ui::preview
