// Engine tests' names for the shared helpers: the trace capture of support/trace_capture.h and a
// scratch folder (support/temp_dir.h). New tests use the vrex_test names directly.
#pragma once

#include "support/temp_dir.h"
#include "support/trace_capture.h"

namespace engine_test {

using TraceCapture = vrex_test::TraceCapture;

// A fresh folder under the system's temporary directory, removed with its contents at the end.
class ScratchDir : public vrex_test::TempDir {
  public:
    ScratchDir() : vrex_test::TempDir("vrex-engine") {}
};

} // namespace engine_test
