#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

// Saves the drawing as a PNG under a time-stamped name, by default in the user's pictures folder.
class DrawingFile
{
public:
    // The pictures folder, or the home folder where the platform names none.
    static QString defaultDirectory();
    // "scrivana-2026-12-15-081502.png" for that local time.
    static QString fileName(const QDateTime &time);

    // Writes image into directory (made if missing) under the name for time, never over an existing file:
    // a name taken gets "-2", "-3", ... Returns the path written, or an empty string with error set.
    static QString save(const QImage &image, const QString &directory, const QDateTime &time, QString &error);

    // A path in directory (made if missing) for stem and extension that no file has yet: stem, then stem-2,
    // stem-3, ... An empty string with error set when there is none.
    static QString freePath(const QString &directory, const QString &stem, const QString &extension, QString &error);
    // "scrivana-report-2026-12-15-081502" for that local time.
    static QString reportStem(const QDateTime &time);
};
