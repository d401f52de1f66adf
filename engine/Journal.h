// The journal of a run: what every file's times were before the run set them, written ahead of
// the changes, and the restore that puts them back. Its parts: the line format and its reader,
// the writer, the restore, the journals' folder.
#pragma once

#include "JournalFolder.h"
#include "JournalFormat.h"
#include "JournalRestore.h"
#include "JournalWriter.h"
