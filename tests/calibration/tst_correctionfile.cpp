/*
 * Tests reading and writing correction files: a correction written to disk reads back unchanged,
 * hand-written JSON with extra keys or a rescaled matrix is accepted, and damaged bytes or
 * unusable paths are refused with a one-line error whose start is fixed. Distortion supplies known
 * homographies to write, and withMatrix builds a document around a given matrix so that each
 * damaged case differs from a valid file in one place. Byte arrays go through
 * CorrectionFile::parse, while paths go through CorrectionFile::read.
 */
#include "calibration/CorrectionFile.h"
#include "calibration/Distortion.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using CalibrationTest::Distortion;
// Needed so that Distortion can be a QTest data column and be taken back with QFETCH.
Q_DECLARE_METATYPE(Distortion)

namespace {

// Whatever is in rest is appended straight after the matrix, so it must begin with a comma; with
// identityRows and no rest the result is a complete, valid correction.
QByteArray withMatrix(const QByteArray &matrix, const QByteArray &rest = {})
{
    return R"({"format": "scrivana-correction", "version": 1, "matrix": )" + matrix + rest + "}";
}

// The file keeps the matrix as three nested rows, not as a flat list of nine.
const QByteArray identityRows = "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]";

} // namespace

class TestCorrectionFile : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void readsWhatAPersonWrites_data();
    void readsWhatAPersonWrites();
    void refusesDamagedFiles_data();
    void refusesDamagedFiles();
    void refusesUnreadableFiles();
};

void TestCorrectionFile::roundTrip_data()
{
    QTest::addColumn<Distortion>("distortion");
    QTest::addColumn<QSizeF>("surfaceMm");
    // An empty QSizeF is invalid, so this row checks that a correction with no surface size reads
    // back as having none.
    QTest::addRow("identity, no size") << Distortion{} << QSizeF();
    QTest::addRow("everything, with a size")
        << Distortion{0.97, 1.02, 1.3, QPointF(0.011, -0.007), 0.04, -0.03} << QSizeF(476.64, 268.11);
}

// What is written reads back the same, the matrix to the last bit.
void TestCorrectionFile::roundTrip()
{
    QFETCH(Distortion, distortion);
    QFETCH(QSizeF, surfaceMm);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("table.correction.json"));
    // A fixed, whole-second UTC time makes the exact comparison of made independent of the clock.
    const QDateTime made(QDate(2026, 12, 15), QTime(13, 5, 7), Qt::UTC);
    const Correction written{distortion.homography(), surfaceMm, made};
    QString error;
    QVERIFY2(CorrectionFile::write(path, written, error), qPrintable(error));

    const CorrectionFile::Read read = CorrectionFile::read(path);
    QVERIFY2(read.correction, qPrintable(read.error));
    QCOMPARE(read.correction->homography.matrix(), written.homography.matrix());
    QCOMPARE(read.correction->surfaceSizeMm, surfaceMm);
    QCOMPARE(read.correction->made, made);
}

void TestCorrectionFile::readsWhatAPersonWrites_data()
{
    QTest::addColumn<QByteArray>("matrix");
    // Mapping (0.5, 0.5): x = 1.01 * 0.5 - 0.005 = 0.5, y = 0.99 * 0.5 + 0.004 = 0.499, weight 1.
    // The scaled rows divide out to the same point.
    QTest::addRow("as measured") << QByteArray("[[1.01, 0, -0.005], [0, 0.99, 0.004], [0, 0, 1]]");
    // A matrix is a transform up to scale: a large or small one is the same correction.
    QTest::addRow("scaled up") << QByteArray("[[1.01e90, 0, -0.005e90], [0, 0.99e90, 0.004e90], [0, 0, 1e90]]");
    QTest::addRow("scaled down") << QByteArray("[[1.01e-90, 0, -0.005e-90], [0, 0.99e-90, 0.004e-90], [0, 0, 1e-90]]");
}

void TestCorrectionFile::readsWhatAPersonWrites()
{
    QFETCH(QByteArray, matrix);
    // The "note" key is not part of the format, so the parse must pass over keys it does not know.
    const CorrectionFile::Read read = CorrectionFile::parse(withMatrix(matrix, R"(, "note": "measured by hand")"));
    QVERIFY2(read.correction, qPrintable(read.error));
    // With no surfaceMm and no made in the JSON, both come back invalid rather than given a
    // default.
    QVERIFY(!read.correction->surfaceSizeMm.isValid());
    QVERIFY(!read.correction->made.isValid());
    QCOMPARE(*read.correction->homography.map(QPointF(0.5, 0.5)), QPointF(0.5, 0.499));
}

void TestCorrectionFile::refusesDamagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error"); // how the one line starts; the JSON parser words its own faults

    QTest::addRow("empty") << QByteArray() << "not JSON: ";
    // Dropping the last 20 bytes cuts into the matrix rows and loses the closing brace.
    QTest::addRow("cut short") << withMatrix(identityRows).chopped(20) << "not JSON: ";
    QTest::addRow("binary") << QByteArray("\x00\xff\x13\x37", 4) << "not JSON: ";
    QTest::addRow("an array") << QByteArray("[1, 2, 3]") << "not a correction: the JSON is not an object";
    // The format value holds a newline, which comes back in the message as '?', so the error stays
    // on one line.
    QTest::addRow("another format") << QByteArray(R"({"format": "scrivana-accuracy\n!", "version": 1})")
                                    << "not a correction: format 'scrivana-accuracy?!'";
    QTest::addRow("no format") << QByteArray(R"({"version": 1})")
                               << "not a correction: no \"format\": \"scrivana-correction\"";
    // This row has a matrix, so the missing version is the only fault and is the one reported.
    QTest::addRow("no version") << QByteArray(R"({"format": "scrivana-correction", "matrix": [[1,0,0],[0,1,0],[0,0,1]]})")
                                << "no format version (a whole number from 1)";
    // The version must be a JSON number with a whole value: the text "1" and 1.5 are both refused.
    QTest::addRow("version as text") << QByteArray(R"({"format": "scrivana-correction", "version": "1"})")
                                     << "no format version (a whole number from 1)";
    QTest::addRow("version 1.5") << QByteArray(R"({"format": "scrivana-correction", "version": 1.5})")
                                 << "no format version (a whole number from 1)";
    QTest::addRow("a later version") << QByteArray(R"({"format": "scrivana-correction", "version": 2})")
                                     << "format version 2 is not one this program reads (1)";
    const QString badMatrix = QStringLiteral("\"matrix\" is not 3 rows of 3 finite numbers");
    QTest::addRow("no matrix") << QByteArray(R"({"format": "scrivana-correction", "version": 1})") << badMatrix;
    QTest::addRow("two rows") << withMatrix("[[1, 0, 0], [0, 1, 0]]") << badMatrix;
    QTest::addRow("a short row") << withMatrix("[[1, 0, 0], [0, 1], [0, 0, 1]]") << badMatrix;
    QTest::addRow("a long row") << withMatrix("[[1, 0, 0, 0], [0, 1, 0], [0, 0, 1]]") << badMatrix;
    QTest::addRow("flat") << withMatrix("[1, 0, 0, 0, 1, 0, 0, 0, 1]") << badMatrix;
    QTest::addRow("text in it") << withMatrix(R"([[1, 0, 0], [0, "1", 0], [0, 0, 1]])") << badMatrix;
    QTest::addRow("null in it") << withMatrix("[[1, 0, 0], [0, null, 0], [0, 0, 1]]") << badMatrix;
    // 1e999 does not fit in a double, and the JSON parser itself rejects it before the matrix is
    // checked.
    QTest::addRow("beyond a double") << withMatrix("[[1e999, 0, 0], [0, 1, 0], [0, 0, 1]]") << "not JSON: ";
    // A zero determinant, whether from all zeros or from two equal rows, is refused as squashing
    // the surface.
    QTest::addRow("all zero") << withMatrix("[[0, 0, 0], [0, 0, 0], [0, 0, 0]]")
                              << "the matrix squashes the surface onto a line";
    QTest::addRow("onto a line") << withMatrix("[[1, 1, 0], [1, 1, 0], [0, 0, 1]]")
                                 << "the matrix squashes the surface onto a line";
    // The weight is 1 - 1.5x, which is zero at x = 2/3, inside the surface, so points there map to
    // infinity.
    QTest::addRow("horizon across the surface") << withMatrix("[[1, 0, 0], [0, 1, 0], [-1.5, 0, 1]]")
                                                << "the matrix sends part of the surface to infinity";
    // The weight here is -1 at every point, and this gives the same message as a horizon, so a
    // weight of the wrong sign is refused as well as a weight of zero.
    QTest::addRow("upside down weight") << withMatrix("[[-1, 0, 0], [0, -1, 0], [0, 0, -1]]")
                                        << "the matrix sends part of the surface to infinity";
    // Corner (0, 0) maps to (5, 0), five surface widths away.
    QTest::addRow("far away") << withMatrix("[[1, 0, 5], [0, 1, 0], [0, 0, 1]]")
                              << "the matrix moves a corner of the surface more than a surface away";
    // The identity, scaled: the same transform, in numbers whose products leave the range of a double.
    QTest::addRow("scaled far up") << withMatrix("[[1e308, 0, 0], [0, 1e308, 0], [0, 0, 1e308]]")
                                   << "the matrix's numbers are too large to compute with (beyond 1e+100)";
    // 1e-300 cubed is far below the smallest double, so the determinant could not be formed.
    QTest::addRow("scaled far down") << withMatrix("[[1e-300, 0, 0], [0, 1e-300, 0], [0, 0, 1e-300]]")
                                     << "the matrix's numbers are too small to compute with (all below 1e-100)";
    const QString badSurface =
        QStringLiteral("\"surfaceMm\" is not a width and height in millimetres, above 0 and up to 100000");
    // surfaceMm must be an object with both a width and a height, each above 0 and at most 100000.
    QTest::addRow("surface as text") << withMatrix(identityRows, R"(, "surfaceMm": "500x300")") << badSurface;
    QTest::addRow("surface without height") << withMatrix(identityRows, R"(, "surfaceMm": {"width": 500})") << badSurface;
    QTest::addRow("surface of zero") << withMatrix(identityRows, R"(, "surfaceMm": {"width": 0, "height": 300})")
                                     << badSurface;
    QTest::addRow("surface too large") << withMatrix(identityRows, R"(, "surfaceMm": {"width": 1e9, "height": 300})")
                                       << badSurface;
    const QString badMade = QStringLiteral("\"made\" is not a date and time such as 2026-12-15T13:05:00Z");
    QTest::addRow("made yesterday") << withMatrix(identityRows, R"(, "made": "yesterday")") << badMade;
    // A count of seconds is refused; made must be a date-time string.
    QTest::addRow("made a number") << withMatrix(identityRows, R"(, "made": 1765800000)") << badMade;
    // The 70000-byte pad takes the document past the size limit, and the size error is reported
    // instead of any JSON fault.
    QTest::addRow("too large") << withMatrix(identityRows, ", \"pad\": \"" + QByteArray(70000, 'x') + "\"")
                               << "too large for a correction (more than 65536 bytes)";
}

void TestCorrectionFile::refusesDamagedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const CorrectionFile::Read read = CorrectionFile::parse(bytes);
    QVERIFY(!read.correction);
    QVERIFY2(read.error.startsWith(error), qPrintable(read.error));
    // Each message must carry text after its fixed prefix; for "not JSON: " that text is the
    // parser's own words.
    QVERIFY(read.error.size() > QStringLiteral("not JSON: ").size());
    QVERIFY(!read.error.contains(QLatin1Char('\n')));
}

void TestCorrectionFile::refusesUnreadableFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(CorrectionFile::read(dir.filePath(QStringLiteral("missing.json"))).error, QStringLiteral("no such file"));
    // A folder, and a pipe that nothing writes to: refused at once rather than waited on.
    QCOMPARE(CorrectionFile::read(dir.path()).error, QStringLiteral("not a regular file"));
    const QString pipe = dir.filePath(QStringLiteral("pipe.json"));
    // mkfifo returns 0 on success, leaving a named pipe that has no writer.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QCOMPARE(CorrectionFile::read(pipe).error, QStringLiteral("not a regular file"));

    // Larger than any correction, however the file system reports it.
    const QString big = dir.filePath(QStringLiteral("big.json"));
    QFile file(big);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The pad alone is largestBytes long, so the JSON around it puts the file over the limit.
    file.write(withMatrix(identityRows, ", \"pad\": \"" + QByteArray(CorrectionFile::largestBytes, ' ') + "\""));
    file.close();
    QCOMPARE(CorrectionFile::read(big).error, QStringLiteral("too large for a correction (more than 65536 bytes)"));
}

QTEST_GUILESS_MAIN(TestCorrectionFile)
#include "tst_correctionfile.moc"
