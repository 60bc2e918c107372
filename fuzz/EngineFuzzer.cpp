// libFuzzer target: every input goes through the probe and a short conversion (FuzzHarness.h).
// Built only in a clang build with CHENFAN_FUZZ; the test script runs it for a fixed time.

#include "FuzzHarness.h"

#include "FFmpegVCL.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QCoreApplication>

#include <memory>

namespace {
std::unique_ptr<QCoreApplication> app;
std::unique_ptr<engine::TFFLogger> logger;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    app = std::make_unique<QCoreApplication>(*argc, *argv);
    // FFmpeg's lines about broken input go through the engine's logger (formatting hostile
    // fields is part of the input path), not to the terminal.
    av_log_set_level(AV_LOG_WARNING);
    logger = std::make_unique<engine::TFFLogger>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzharness::probeAndConvert(data, size);
    // Log lines queued by this input are delivered (and freed) before the next one.
    QCoreApplication::processEvents();
    return 0;
}
