/*
 * Builds time-stamped names for drawings and reports, and finds a path that no file holds yet. The
 * save function combines the two with a PNG write, and each failure returns an empty string with
 * error set.
 */
#include "app/DrawingFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString namePrefix = QStringLiteral("scrivana-");
const QString reportPrefix = QStringLiteral("scrivana-report-");
const QString timeFormat = QStringLiteral("yyyy-MM-dd-HHmmss");
const QString extension = QStringLiteral(".png");
constexpr int mostNameSuffixes = 1000; // saves within one second before giving up

} // namespace

QString DrawingFile::defaultDirectory()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return pictures.isEmpty() ? QDir::homePath() : pictures;
}

QString DrawingFile::fileName(const QDateTime &time)
{
    return namePrefix + time.toString(timeFormat) + extension;
}

QString DrawingFile::freePath(const QString &directory, const QString &stem, const QString &extension, QString &error)
{
    const QDir dir(directory);
    // Calling mkpath on "." also succeeds when the folder already exists, so only a failure to
    // create the folder counts as an error.
    if (!dir.mkpath(QStringLiteral("."))) {
        error = QStringLiteral("cannot make the folder %1").arg(directory);
        return {};
    }
    QString path = dir.absoluteFilePath(stem + extension);
    // Example: if stem.png and stem-2.png both exist, the loop tries stem-2.png, then stem-3.png,
    // and returns stem-3.png because that name is free.
    for (int suffix = 2; QFileInfo::exists(path); ++suffix) {
        // Numbered names run from stem-2 to stem-1000. If stem-1000 is also taken, suffix becomes
        // 1001 and the search gives up.
        if (suffix > mostNameSuffixes) {
            error = QStringLiteral("no free name for %1 in %2").arg(stem + extension, directory);
            return {};
        }
        path = dir.absoluteFilePath(stem + QStringLiteral("-%1").arg(suffix) + extension);
    }
    return path;
}

QString DrawingFile::reportStem(const QDateTime &time)
{
    return reportPrefix + time.toString(timeFormat);
}

QString DrawingFile::save(const QImage &image, const QString &directory, const QDateTime &time, QString &error)
{
    const QString path = freePath(directory, namePrefix + time.toString(timeFormat), extension, error);
    if (path.isEmpty())
        return {};
    if (!image.save(path, "PNG")) {
        error = QStringLiteral("cannot write %1").arg(path);
        return {};
    }
    return path;
}
