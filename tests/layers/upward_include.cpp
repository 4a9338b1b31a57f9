// Compiled against one core layer only, with a header of the layer above it:
// this must not compile (see tests/CMakeLists.txt, UpwardInclude*).
#include VELDO_UPWARD_HEADER
