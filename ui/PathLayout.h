// The path dialog's description; each edition has its own table, chosen when building.
#pragma once

#include "ui/FileCtrl.h"
#include "ui/Forms.h"

namespace chronoset::ui {

struct PathLayout {
  FormDesc Form;
  FileControlMetrics Metrics;  // what the table's rectangles do not say about the two lists
};

template <class Edition>
const PathLayout& PathFormLayout();

}  // namespace chronoset::ui
