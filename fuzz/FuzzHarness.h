#pragma once
// One hostile input through the engine as a dropped file goes: written to a temporary file,
// probed (`AVProbe.LoadFile`, its texts), added as a task and converted to a small output,
// stopped once a few seconds of output exist. Used by the fuzzer and by the regression test
// over the inputs that once broke the engine. Needs a QCoreApplication on the calling thread.

#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzzharness {

struct Outcome {
    bool probed = false;    // LoadFile accepted the input
    bool taskAdded = false; // AddTask accepted it
    bool finished = false;  // the task wrote a complete file
    bool failed = false;    // the task ended with Exception
    bool stopped = false;   // stopped after enough output
    QString message;        // LastErrMsg or ExceptionMsg
};

// The output kinds a run picks from; the input's last byte chooses one.
inline constexpr int kOutputKinds = 3;

// Converts `data`; `outputKind` -1 lets the input choose.
Outcome probeAndConvert(const uint8_t* data, std::size_t size, int outputKind = -1);
// The same for a file that is already on disk (it is read, never written).
Outcome probeAndConvertFile(const QString& path, int outputKind);

} // namespace fuzzharness
