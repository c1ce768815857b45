/*
 * Reads, checks and writes the correction file. read opens the path without blocking, accepts only
 * a regular file and reads at most one byte past largestBytes. parse then requires a JSON object
 * and hands it to fromJson. fromJson checks the format and version, builds the matrix through
 * matrixFrom, refuses it if unusable gives a reason, then reads the optional surfaceMm and made.
 * Every refusal is a Read with no correction and a one-line reason, and toJson, serialize and
 * write go the other way using the same row-major matrix layout.
 */
#include "calibration/CorrectionFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString formatName = QStringLiteral("scrivana-correction");
const QString formatKey = QStringLiteral("format");
const QString versionKey = QStringLiteral("version");
const QString matrixKey = QStringLiteral("matrix");
const QString surfaceKey = QStringLiteral("surfaceMm");
const QString widthKey = QStringLiteral("width");
const QString heightKey = QStringLiteral("height");
const QString madeKey = QStringLiteral("made");
// Entries are held row-major, at index row * 3 + column.
constexpr int matrixSide = 3;
// A correction moves a touch by a small part of the surface; one that sends a corner of the surface beyond
// this, in surface units, is damaged rather than a calibration.
constexpr double farthestCornerMove = 1.0;
// This is compared with the cube of the largest entry, so the test does not depend on how the
// whole matrix is scaled.
constexpr double singularDeterminantRatio = 1e-12;
// The bounds of the matrix's largest number. A correction is written with numbers near 1; beyond these, the
// determinant (a product of three of them) leaves the range of a double, and says nothing of the matrix.
constexpr double largestMatrixScale = 1e100;
constexpr double smallestMatrixScale = 1e-100;

CorrectionFile::Read refused(const QString &why)
{
    return {std::nullopt, why};
}

// Text from a file, made safe for one line of a message.
QString quoted(const QString &text)
{
    constexpr int longestQuoted = 40;
    QString shown = text.left(longestQuoted);
    // Newlines and other non-printable characters become '?', so the reason stays on one line.
    for (QChar &c : shown)
        if (!c.isPrint())
            c = QLatin1Char('?');
    // A 50-character text shows its first 40 characters and ends in ...'
    return QLatin1Char('\'') + shown + (text.size() > longestQuoted ? QStringLiteral("...'") : QStringLiteral("'"));
}

std::optional<Homography> matrixFrom(const QJsonValue &value)
{
    // Anything other than three arrays of three numbers gives none, and so does a number that is
    // not finite.
    if (!value.isArray() || value.toArray().size() != matrixSide)
        return std::nullopt;
    Homography::Matrix m{};
    std::size_t i = 0;
    for (const QJsonValue &row : value.toArray()) {
        if (!row.isArray() || row.toArray().size() != matrixSide)
            return std::nullopt;
        for (const QJsonValue &entry : row.toArray()) {
            if (!entry.isDouble() || !std::isfinite(entry.toDouble()))
                return std::nullopt;
            // Entries are filled row by row, in the order toJson writes them.
            m[i++] = entry.toDouble();
        }
    }
    return Homography(m);
}

} // namespace

QString CorrectionFile::unusable(const Homography &homography)
{
    const Homography::Matrix &m = homography.matrix();
    double size = 0.0;
    for (double entry : m) {
        if (!std::isfinite(entry))
            return QStringLiteral("the matrix holds a number that is not finite");
        // size is the largest absolute entry, and both the scale bounds and the determinant test
        // are measured against it.
        size = std::max(size, std::abs(entry));
    }
    if (size > largestMatrixScale)
        return QStringLiteral("the matrix's numbers are too large to compute with (beyond %1)").arg(largestMatrixScale);
    // An all-zero matrix skips this test with size 0. It is then refused below, because its
    // determinant 0 is not above 0.
    if (size > 0.0 && size < smallestMatrixScale)
        return QStringLiteral("the matrix's numbers are too small to compute with (all below %1)")
            .arg(smallestMatrixScale);
    // The determinant comes from cofactor expansion along the first row.
    const double determinant = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6])
                               + m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (!(std::abs(determinant) > singularDeterminantRatio * size * size * size))
        return QStringLiteral("the matrix squashes the surface onto a line");
    // The weight is linear, so positive at the four corners means positive over the whole surface.
    for (const QPointF corner : {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1), QPointF(1, 1)}) {
        // map gives none where a corner lies on or beyond the line the matrix sends to infinity,
        // or where its result is not finite.
        const std::optional<QPointF> moved = homography.map(corner);
        if (!moved)
            return QStringLiteral("the matrix sends part of the surface to infinity");
        // Each coordinate is checked on its own. Corner (1, 1) sent to (2.2, 1) moves 1.2 across
        // and is refused.
        if (std::abs(moved->x() - corner.x()) > farthestCornerMove || std::abs(moved->y() - corner.y()) > farthestCornerMove)
            return QStringLiteral("the matrix moves a corner of the surface more than a surface away");
    }
    return {};
}

CorrectionFile::Read CorrectionFile::read(const QString &path)
{
    // Opened without waiting and looked at before anything is read: a pipe or a device would hold the program,
    // before any window, until something writes to it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A missing file gets its own short reason, and other failures carry the system's text.
    if (fd < 0)
        return refused(errno == ENOENT ? QStringLiteral("no such file")
                                       : QStringLiteral("cannot read it: ") + qt_error_string(errno));
    struct stat status = {};
    // Directories, pipes and devices are refused here, before anything is read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return refused(QStringLiteral("not a regular file"));
    }
    QFile file;
    // With AutoCloseHandle the QFile closes the descriptor once it holds it, so the descriptor is
    // closed by hand only when this open fails.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refused(QStringLiteral("cannot read it: ") + file.errorString());
    }
    // Read no more than a correction can be, whatever the file system says of its size (a pipe says 0).
    const QByteArray bytes = file.read(largestBytes + 1);
    // With largestBytes at 65536, a read that returns 65537 bytes proves the file too large
    // without reading the rest.
    if (bytes.size() > largestBytes)
        return refused(QStringLiteral("too large for a correction (more than %1 bytes)").arg(largestBytes));
    if (file.error() != QFileDevice::NoError)
        return refused(QStringLiteral("cannot read it: ") + file.errorString());
    return parse(bytes);
}

CorrectionFile::Read CorrectionFile::parse(const QByteArray &bytes)
{
    // Checked again so that bytes which did not come through read are bounded too.
    if (bytes.size() > largestBytes)
        return refused(QStringLiteral("too large for a correction (more than %1 bytes)").arg(largestBytes));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // The offset says where the parser stopped, so a broken file points to its bad byte.
    if (error.error != QJsonParseError::NoError)
        return refused(QStringLiteral("not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        return refused(QStringLiteral("not a correction: the JSON is not an object"));
    return fromJson(document.object());
}

CorrectionFile::Read CorrectionFile::fromJson(const QJsonObject &object)
{
    const QJsonValue format = object.value(formatKey);
    // A missing or non-string format reads as an empty string and fails too, and the message says
    // which of the two cases it was.
    if (format.toString() != formatName)
        return refused(format.isString() ? QStringLiteral("not a correction: format %1").arg(quoted(format.toString()))
                                         : QStringLiteral("not a correction: no \"format\": \"%1\"").arg(formatName));
    const QJsonValue version = object.value(versionKey);
    // A malformed version such as 1.5, 0 or a string gets one reason, and a well-formed other
    // version gets another. For example, version 2 gives "format version 2 is not one this program
    // reads (1)".
    if (!version.isDouble() || version.toDouble() != std::floor(version.toDouble()) || version.toDouble() < 1.0)
        return refused(QStringLiteral("no format version (a whole number from 1)"));
    if (version.toDouble() != formatVersion)
        return refused(QStringLiteral("format version %1 is not one this program reads (%2)")
                           .arg(version.toDouble(), 0, 'g', 10)
                           .arg(formatVersion));

    Correction correction;
    // The matrix is checked in two steps: shape and finiteness in matrixFrom, then geometry in
    // unusable.
    const std::optional<Homography> homography = matrixFrom(object.value(matrixKey));
    if (!homography)
        return refused(QStringLiteral("\"matrix\" is not 3 rows of 3 finite numbers"));
    if (const QString why = unusable(*homography); !why.isEmpty())
        return refused(why);
    correction.homography = *homography;

    if (object.contains(surfaceKey)) {
        const QJsonObject surface = object.value(surfaceKey).toObject();
        // A missing width, or one that is not a number, becomes -1 and fails the range check. A
        // surfaceMm that is not an object reads as an empty object and fails the same way.
        const double width = surface.value(widthKey).toDouble(-1.0);
        const double height = surface.value(heightKey).toDouble(-1.0);
        if (!(width > 0.0 && width <= largestSurfaceMm && height > 0.0 && height <= largestSurfaceMm))
            return refused(QStringLiteral("\"surfaceMm\" is not a width and height in millimetres, above 0 and up to %1")
                               .arg(largestSurfaceMm));
        correction.surfaceSizeMm = QSizeF(width, height);
    }
    if (object.contains(madeKey)) {
        const QJsonValue made = object.value(madeKey);
        // A value that is not a string reads as empty, gives an invalid time and is refused with
        // the same reason.
        correction.made = QDateTime::fromString(made.toString(), Qt::ISODateWithMs);
        if (!made.isString() || !correction.made.isValid())
            return refused(QStringLiteral("\"made\" is not a date and time such as 2026-12-15T13:05:00Z"));
    }
    // Members other than the ones checked above are never looked at.
    return {correction, QString()};
}

QJsonObject CorrectionFile::toJson(const Correction &correction)
{
    const Homography::Matrix &m = correction.homography.matrix();
    QJsonArray rows;
    for (int row = 0; row < matrixSide; ++row) {
        QJsonArray entries;
        for (int column = 0; column < matrixSide; ++column)
            entries.append(m[static_cast<std::size_t>(row * matrixSide + column)]);
        rows.append(entries);
    }
    QJsonObject object{{formatKey, formatName}, {versionKey, formatVersion}, {matrixKey, rows}};
    // The size is left out when unknown, which the reader allows.
    if (correction.surfaceSizeMm.isValid())
        object.insert(surfaceKey, QJsonObject{{widthKey, correction.surfaceSizeMm.width()},
                                              {heightKey, correction.surfaceSizeMm.height()}});
    if (correction.made.isValid())
        object.insert(madeKey, correction.made.toUTC().toString(Qt::ISODate));
    return object;
}

QByteArray CorrectionFile::serialize(const Correction &correction)
{
    return QJsonDocument(toJson(correction)).toJson(QJsonDocument::Indented);
}

bool CorrectionFile::write(const QString &path, const Correction &correction, QString &error)
{
    // QSaveFile writes to a temporary file and replaces the path only on commit. A failure while
    // writing makes commit return false, and its error text is reported.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    file.write(serialize(correction));
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}
