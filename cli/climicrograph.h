#pragma once
// vorb-cli's micrograph options: test patterns placed on an image for
// counting by hand (--overlay), and with --suggest each field counted by the
// crossings read from the image. QtGui at most: the picture is drawn by
// imaging/overlay.h on a QImage, which needs a QGuiApplication for its fonts
// but no widgets.

#include "imaging/micrograph.h"
#include "imaging/pattern.h"
#include "imaging/suggest.h"

#include <QCommandLineOption>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class QCommandLineParser;
class QLocale;

struct TCliField
{
    std::uint64_t Seed = 0;
    TTestPattern Pattern;
    // The accepted suggestion (empty without --suggest).
    QVector<TMark> Marks;
};

struct TCliMicrograph
{
    bool Enabled = false; // --micrograph was given
    QString File;
    double UmPerPixel = 0;
    TPatternKind Kind = TPatternKind::Circles;
    int FieldCount = 1;
    std::uint64_t Seed = 0;
    QString OverlayPath;
    bool Suggest = false;
    TSuggestOptions SuggestOptions;

    TMicrograph Image;
    QVector<TCliField> Fields;
};

// The options' names, for the parser.
QList<QCommandLineOption> MicrographOptions();

// Reads and checks the options (numbers in the given locale). False with a
// message for vorb-cli's standard error; *usage tells a misuse of the
// options, answered with the usage text, from a refused value.
bool ReadMicrographOptions(const QCommandLineParser &parser, const QLocale &locale, bool countsGiven,
                           TCliMicrograph *micrograph, QString *error, bool *usage);

// Loads the image and places every field's pattern (and, with --suggest,
// reads its marks). The test line is testLineMm on the image at this
// magnification, as in the grid's evaluation.
bool PlaceMicrographFields(double testLineMm, double magnification, TCliMicrograph *micrograph, QString *error);

// With --suggest: line r is field r's count as the grid would hold it
// (empty where nothing was found, since the grid refuses a count of 0).
QStringList SuggestedCountLines(const TCliMicrograph &micrograph, const QLocale &locale);

// "micrograph" and "fields" for --json, in image pixels.
void AddMicrographJson(const TCliMicrograph &micrograph, QJsonObject *json);

// The image with every field numbered (and its marks, with --suggest) as
// PNG. False with the reason.
bool WriteMicrographOverlay(const TCliMicrograph &micrograph, QString *error);
