/*
 * Feeds the bytes to CorrectionFile::parse and returns the first broken rule as text, or an empty
 * string when all of them held. A refusal must give its reason on one line. An accepted correction
 * must carry no error and a usable homography that maps a 5 by 5 grid over the unit square to
 * finite points. Its surface size must be either invalid or positive both ways. Finally, serialize
 * followed by parse must give back the same matrix, the same size and the same time to the second.
 */
#include "fuzz/CorrectionFileHarness.h"

#include "calibration/CorrectionFile.h"

#include <cmath>

namespace {

// Drops the milliseconds so that made times compare to the second: 12:00:05.730 becomes 12:00:05.
// An invalid time comes back as it is, so two invalid times still compare equal.
QDateTime toTheSecond(const QDateTime &t)
{
    return t.isValid() ? t.addMSecs(-t.time().msec()) : t;
}

} // namespace

std::string CorrectionFileHarness::run(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const CorrectionFile::Read read = CorrectionFile::parse(bytes);
    if (!read.correction) {
        if (read.error.isEmpty())
            return "refused without a reason";
        if (read.error.contains(QLatin1Char('\n')) || read.error.contains(QLatin1Char('\r')))
            return "a refusal of more than one line: " + read.error.toStdString();
        return {};
    }
    if (!read.error.isEmpty())
        return "accepted with an error: " + read.error.toStdString();
    const Correction &c = *read.correction;
    if (const QString why = CorrectionFile::unusable(c.homography); !why.isEmpty())
        return "accepted an unusable matrix: " + why.toStdString();
    // 0, 0.25, 0.5, 0.75 and 1 are all exact in binary, so the loop reaches 1 with no rounding
    // drift and maps 25 points in all.
    for (double x = 0.0; x <= 1.0; x += 0.25) {
        for (double y = 0.0; y <= 1.0; y += 0.25) {
            const std::optional<QPointF> p = c.homography.map(QPointF(x, y));
            if (!p || !std::isfinite(p->x()) || !std::isfinite(p->y()))
                return "a point of the surface has no finite place";
        }
    }
    // An invalid size is accepted as it is; a valid one must be greater than zero in both width
    // and height.
    if (c.surfaceSizeMm.isValid() && !(c.surfaceSizeMm.width() > 0.0 && c.surfaceSizeMm.height() > 0.0))
        return "accepted an empty surface";

    // What serialize writes must parse again and give back the same values.
    const CorrectionFile::Read again = CorrectionFile::parse(CorrectionFile::serialize(c));
    if (!again.correction)
        return "what was written does not read back: " + again.error.toStdString();
    if (again.correction->homography.matrix() != c.homography.matrix())
        return "the matrix changed on the way through a file";
    if (again.correction->surfaceSizeMm != c.surfaceSizeMm)
        return "the surface size changed on the way through a file";
    if (toTheSecond(again.correction->made) != toTheSecond(c.made))
        return "the time made changed on the way through a file";
    return {};
}
