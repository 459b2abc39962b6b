// The pixel size read from a micrograph's file over arbitrary bytes: it ends,
// and what it offers is a usable calibration with its source, or nothing.

#include "imaging/filecalibration.h"
#include "imaging/pattern.h"
#include "tests/fuzz/fuzzcheck.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const TFileCalibration read = ReadFileCalibration(bytes);
    if (read.UmPerPixel == 0) {
        FUZZ_CHECK(read.Source.isEmpty(), "nothing offered, no source named");
        return 0;
    }
    FUZZ_CHECK(IsCalibration(read.UmPerPixel), "an offer is a positive finite calibration");
    FUZZ_CHECK(read.UmPerPixel >= 1e-9 && read.UmPerPixel <= 1e5, "within the sizes a pixel can have");
    FUZZ_CHECK(!read.Source.isEmpty(), "an offer names where it was read");
    FUZZ_CHECK(read.Problem.isEmpty(), "an offer has no problem");
    return 0;
}
