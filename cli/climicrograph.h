#pragma once
// vorb-cli's micrograph options: test patterns placed on an image for
// counting by hand (--overlay), and with --suggest each field counted by the
// crossings read from the image. What is here needs QtCore alone; reading
// the image, suggesting and drawing are in the micrograph module
// (climicrographmodule.h), which vorb-cli loads only for --micrograph.

#include "imaging/pattern.h"
#include "imaging/suggestoptions.h"

#include <QCommandLineOption>
#include <QJsonObject>
#include <QList>
#include <QSize>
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
    // On a test area with --suggest: a point of each grain left out because
    // it touches an annotation.
    QVector<QPointF> LeftOut;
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
    // --boundaries: the boundary map the suggestions read, as PNG.
    QString BoundariesPath;
    bool Suggest = false;
    TSuggestOptions SuggestOptions;

    // Filled by the micrograph module as it places the fields.
    QString ImageFile; // absolute
    QSize ImageSize;
    QVector<TCliField> Fields;
};

// The options' names, for the parser.
QList<QCommandLineOption> MicrographOptions();

// Reads and checks the options (numbers in the given locale). False with a
// message for vorb-cli's standard error; *usage tells a misuse of the
// options, answered with the usage text, from a refused value.
bool ReadMicrographOptions(const QCommandLineParser &parser, const QLocale &locale, bool countsGiven,
                           TCliMicrograph *micrograph, QString *error, bool *usage);

// With --suggest: line r is field r's count as the grid would hold it
// (empty where nothing was found, since the grid refuses a count of 0).
QStringList SuggestedCountLines(const TCliMicrograph &micrograph, const QLocale &locale);

// "micrograph" and "fields" for --json, in image pixels.
void AddMicrographJson(const TCliMicrograph &micrograph, QJsonObject *json);
