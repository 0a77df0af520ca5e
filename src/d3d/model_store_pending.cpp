// The model store's step of the shut-down sequence. The store itself comes
// with the X-file models; until then it holds nothing to release.
#include "d3d/d3d.h"

int TerminateModels() { return 0; }
