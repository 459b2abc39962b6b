#pragma once
// The reports' micrograph section made from a counting session's kept fields
// and the count grid as it stands.

#include "imaging/fields.h"
#include "reports/reportdata.h"

#include <functional>

// The count the grid holds in a row; false when the row is empty.
using TGridRowCount = std::function<bool(int row, double *count)>;

// Names each field whose grid row still holds the field's total: a row
// typed over or cleared after its field was entered no longer came from the
// image, and is left out with its field. Images keep their order, their
// fields go by row, and an image none of whose fields is left is not named.
// An image without a hash is named with UnknownHashText(): hash the images
// first.
TMicrographProvenance MicrographProvenance(const QVector<TFieldImage> &images, const QVector<TField> &fields,
                                           const TGridRowCount &rowCount);

// The reports' name of a calibration source ("typed", "measured on the
// scale bar", "read from the file", "not recorded").
QString CalibrationSourceText(TCalibrationSource source);
