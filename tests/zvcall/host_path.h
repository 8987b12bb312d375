// The vrexdll these tests start (the build's own, when it builds one) and the bound of their waits.
#pragma once

namespace zvcall {

#ifdef VREXDLL_PATH
inline const char* const kHost = VREXDLL_PATH;
#else
inline const char* const kHost = nullptr;
#endif

// Bound of every wait on the host: long enough for a loaded machine, short of hanging the run.
inline constexpr int kBoundMs = 30000;

} // namespace zvcall
