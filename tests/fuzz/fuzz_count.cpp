// Reading a typed count: any text under the locales our users work in is
// either refused or read as a finite number whose general form reads back,
// and the quick path for plain decimals agrees with QLocale's parser.

#include "core/numfmt.h"
#include "tests/fuzz/fuzzcheck.h"

#include <QLocale>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QLocale locales[] = {QLocale(QLocale::English, QLocale::UnitedStates),
                                      QLocale(QLocale::German, QLocale::Germany),
                                      QLocale(QLocale::French, QLocale::France)};
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const QLocale &locale : locales) {
        double value = 0;
        const bool accepted = TextToFloat(text, locale, &value);
        // The quick reading of plain decimals must agree with the locale's
        // own parser on every text.
        QLocale strict = locale;
        strict.setNumberOptions(QLocale::RejectGroupSeparator);
        bool parsed = false;
        const double parsedValue = strict.toDouble(text, &parsed);
        parsed = parsed && std::isfinite(parsedValue);
        FUZZ_CHECK(accepted == parsed, "the same texts are counts either way");
        if (!accepted)
            continue;
        FUZZ_CHECK(value == parsedValue, "the same value either way");
        FUZZ_CHECK(std::isfinite(value), "an accepted count is finite");
        const QString general = FormatGeneral(value, locale);
        double back = 0;
        FUZZ_CHECK(TextToFloat(general, locale, &back), "the general form of a count reads back");
        FUZZ_CHECK(std::fabs(back - value) <= std::fabs(value) * 1e-14, "the general form keeps 15 digits");
    }
    return 0;
}
