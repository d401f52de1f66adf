// The engine's templates made for each edition; the engine itself names none.
#include "editions/Editions.h"
#include "engine/ChangeRunImpl.h"
#include "engine/DateTimeTextImpl.h"

namespace chronoset {

template class DateTimeText<Edition32>;
template class DateTimeText<Edition16>;
template class ChangeRun<Edition32>;
template class ChangeRun<Edition16>;

}  // namespace chronoset
