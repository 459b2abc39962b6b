#pragma once
// vorb-cli's micrograph work that needs QtGui: reading the image, placing the
// fields on it, suggesting their crossings and drawing the overlay. Merely
// loading QtGui and the libraries it brings costs a --json run more than all
// of its own work, so this lives in a module of its own
// (vorb-cli-micrograph.so) that vorb-cli opens only when --micrograph is
// given.
//
// Like the drawing module (clidraw.h) it holds no measurement record;
// everything it works on is handed over in the calls below.

#include "cli/climicrograph.h"

#include <QString>

class QCoreApplication;

// One run's work inside the module: the image PlaceFields loads and, when
// the suggestions or --boundaries need it, its boundary map, kept for the
// outputs written after the evaluation. Opaque to vorb-cli, which makes it
// with NewRun, hands it to every call and frees it with FreeRun; the module
// itself keeps nothing between calls.
struct TCliMicrographRun;

struct TCliMicrographModule
{
    // Bumped whenever this table or TCliMicrograph changes, so that a module
    // left over from another build is refused instead of called wrongly.
    static constexpr int CurrentVersion = 4;
    int Version;

    // A QGuiApplication: images and the overlay's numbers need one, widgets
    // are never loaded. argc must outlive it.
    QCoreApplication *(*CreateApplication)(int &argc, char **argv);
    TCliMicrographRun *(*NewRun)();
    void (*FreeRun)(TCliMicrographRun *run);
    // Loads the image into the run, fills ImageFile and ImageSize and places
    // every field's pattern (and, with --suggest, reads its marks). The test
    // line is testLineMm on the image at this magnification, as in the
    // grid's evaluation; for a test area (micrograph->Kind) it is the area in
    // mm² on the image instead.
    bool (*PlaceFields)(TCliMicrographRun *run, double testLineMm, double magnification, TCliMicrograph *micrograph,
                        QString *error);
    // The image PlaceFields loaded with every field numbered (and its marks,
    // with --suggest), as PNG at micrograph.OverlayPath. False with the
    // reason.
    bool (*WriteOverlay)(const TCliMicrographRun *run, const TCliMicrograph &micrograph, QString *error);
    // The boundary map the suggestions read (made by PlaceFields), white on
    // black, as PNG at micrograph.BoundariesPath. False with the reason.
    bool (*WriteBoundaries)(const TCliMicrographRun *run, const TCliMicrograph &micrograph, QString *error);
};

// The module's one entry point, an extern "C" function of this name.
#define VORB_CLI_MICROGRAPH_SYMBOL "VorbCliMicrograph"
