// libFuzzer target: every input goes through the probe and a short conversion (FuzzHarness.h).
// Built only in a clang build with CHENFAN_FUZZ; the test script runs it for a fixed time.

#include "FuzzHarness.h"

#include "FFmpegVCL.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The application object keeps a reference to its argc, which must outlive it; both live
    // until the process ends (libFuzzer leaves through exit(), after main's frame is gone).
    static int argc = 1;
    static char name[] = "chenfan_fuzz_engine";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
    // FFmpeg's lines about broken input go through the engine's logger (formatting hostile
    // fields is part of the input path), not to the terminal.
    av_log_set_level(AV_LOG_WARNING);
    static engine::TFFLogger* logger = new engine::TFFLogger;
    Q_UNUSED(logger);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzharness::probeAndConvert(data, size);
    // Log lines queued by this input are delivered (and freed) before the next one.
    QCoreApplication::processEvents();
    return 0;
}
