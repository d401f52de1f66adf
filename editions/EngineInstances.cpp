// The engine's change run made for each edition; the engine itself names none.
#include "editions/Editions.h"
#include "engine/ChangeRunImpl.h"

namespace chronoset {

template class ChangeRun<Edition32>;
template class ChangeRun<Edition16>;

}  // namespace chronoset
