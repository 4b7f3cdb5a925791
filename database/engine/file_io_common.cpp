// Platform-neutral part of the file access layer: the fault-injection seam.
#include "file_io.h"

namespace c4 {
namespace {
WriteFaultHook g_writeFaultHook = nullptr;
}
void SetWriteFaultHook(WriteFaultHook hook) { g_writeFaultHook = hook; }
WriteFaultHook GetWriteFaultHook() { return g_writeFaultHook; }
}  // namespace c4
