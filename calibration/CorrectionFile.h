#pragma once

#include "calibration/Homography.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QSizeF>
#include <QString>

#include <optional>

// A saved correction: the transform from where the tracker reports a touch to where it was, in surface units
// (0..1 across the surface, y downwards), as seen after the flips.
struct Correction
{
    Homography homography;
    QSizeF surfaceSizeMm; // invalid where it was not given
    QDateTime made;       // invalid where the file does not say
};

// The correction file: small, readable JSON.
//     {"format": "scrivana-correction", "version": 1,
//      "matrix": [[a, b, c], [d, e, f], [g, h, i]],
//      "surfaceMm": {"width": 476.6, "height": 268.1}, "made": "2026-12-15T13:05:00Z"}
// "surfaceMm" and "made" may be left out; other members are ignored. The reader refuses anything else with a
// one-line reason, and refuses a matrix that sends part of the surface to infinity or more than a surface
// away: such a file is damaged, whatever it says.
class CorrectionFile
{
public:
    static constexpr int formatVersion = 1;
    static constexpr qint64 largestBytes = 64 * 1024;
    static constexpr double largestSurfaceMm = 100000.0; // a hundred metres

    struct Read
    {
        std::optional<Correction> correction;
        QString error; // one line; empty when read
    };

    static Read read(const QString &path);
    static Read parse(const QByteArray &bytes);
    // The members a correction object holds; the accuracy result embeds the same object.
    static Read fromJson(const QJsonObject &object);
    static QJsonObject toJson(const Correction &correction);
    static QByteArray serialize(const Correction &correction);
    // Through a temporary file, so a failed write leaves no half a file. False with error set when it fails.
    static bool write(const QString &path, const Correction &correction, QString &error);
    // Why the matrix cannot be a correction, or empty.
    static QString unusable(const Homography &homography);
};
