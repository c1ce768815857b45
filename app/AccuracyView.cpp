/*
 * Paints the accuracy test over the canvas. In the ready phase only the background shows; while
 * running, the current target with its rest ring and instructions; at the end, every target with
 * its error arrows before and after correction, the worst region and a summary box with a scale
 * bar. The static paint picks the drawing by the test's phase from the size, test and notes it is
 * given. The widget repaints when the test signals a change or notes are set, and follows the
 * canvas's size through an event filter. A single magnification, from the largest error and the
 * closest target spacing, applies to every arrow and to the scale bar.
 */
#include "app/AccuracyView.h"

#include "calibration/AccuracyTest.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QColor backgroundColour(24, 26, 30);
const QColor textColour(235, 235, 235);
const QColor targetColour(255, 255, 255);
const QColor restColour(80, 200, 120);
const QColor doneColour(80, 200, 120);
const QColor pendingColour(110, 110, 110);
const QColor beforeColour(240, 90, 70);
const QColor afterColour(80, 200, 120);
const QColor worstColour(250, 190, 40);
constexpr int crossHalfPx = 28;
constexpr int ringRadiusPx = 22;
constexpr int restArcWidthPx = 6;
constexpr int doneDotRadiusPx = 5;
constexpr int resultCrossHalfPx = 7;
constexpr int worstRingRadiusPx = 14;
constexpr int arrowHeadPx = 9;
constexpr int arrowWidthPx = 3;
constexpr int correctedArrowWidthPx = 2;
constexpr int correctedTipRadiusPx = 3;
constexpr int scaleBarRoomPx = 20;
constexpr int scaleBarTickPx = 4;
constexpr int boxPaddingPx = 12;
// The scale bar stands for a round error about this long on screen.
constexpr double scaleBarAimPx = 120.0;
// The largest error before the correction is drawn this part of the targets' closest spacing long.
constexpr double largestArrowShareOfSpacing = 0.35;
// Qt measures arc angles in sixteenths of a degree, so a full turn is 5760.
constexpr double fullCircleSixteenths = 360.0 * 16.0;
constexpr int restArcStartSixteenths = 90 * 16; // twelve o'clock, filling clockwise
constexpr double arrowHeadDegrees = 25.0;
// The instructions stand this far down the screen, in the half away from the target.
constexpr double textLowShare = 0.82;
constexpr double textHighShare = 0.18;
constexpr int figureDecimals = 2;

QPointF onScreen(QPointF surface, QSize size)
{
    // Targets are fractions of the surface: (0.5, 0.25) on a 1920x1080 widget lands at (960, 270).
    return QPointF(surface.x() * size.width(), surface.y() * size.height());
}

// 1, 2 or 5 times a power of ten, the largest not above value.
double roundDown(double value)
{
    // Zero, negative, NaN and infinite values all give 1, so a scale never collapses to 0.
    if (!(value > 0.0) || !std::isfinite(value))
        return 1.0;
    // For 37 the decade is 10; 50 is too large, so 20 is returned. For 0.07 the decade is 0.01 and
    // 0.05 is returned.
    const double decade = std::pow(10.0, std::floor(std::log10(value)));
    for (double step : {5.0, 2.0, 1.0})
        if (step * decade <= value)
            return step * decade;
    return decade;
}

void drawArrow(QPainter &painter, QPointF from, QPointF to, const QColor &colour, int widthPx)
{
    painter.setPen(QPen(colour, widthPx, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(from, to);
    // The line runs from the tip back toward the start, so both sides of the head begin at the tip
    // and lean back. A shaft shorter than the head gets no head.
    const QLineF line(to, from);
    if (line.length() < arrowHeadPx)
        return;
    QLineF side = line;
    side.setLength(arrowHeadPx);
    QLineF left = side;
    left.setAngle(side.angle() + arrowHeadDegrees);
    QLineF right = side;
    right.setAngle(side.angle() - arrowHeadDegrees);
    painter.drawLine(left);
    painter.drawLine(right);
}

// Lines of text in a dark box, centred on centre, with room for extraHeightPx more below them. Returns the box.
QRect drawTextBox(QPainter &painter, const QStringList &lines, QPointF centre, int extraHeightPx = 0)
{
    const QFontMetrics metrics(painter.font());
    int widthPx = 0;
    for (const QString &line : lines)
        widthPx = std::max(widthPx, metrics.horizontalAdvance(line));
    // extraHeightPx leaves empty room under the last line; the result box uses it for the scale
    // bar.
    const int heightPx = static_cast<int>(lines.size()) * metrics.lineSpacing() + extraHeightPx;
    QRect box(0, 0, widthPx + 2 * boxPaddingPx, heightPx + 2 * boxPaddingPx);
    box.moveCenter(centre.toPoint());
    painter.setPen(pendingColour);
    // An alpha of 230 lets the drawing behind show faintly through the box.
    painter.setBrush(QColor(backgroundColour.red(), backgroundColour.green(), backgroundColour.blue(), 230));
    painter.drawRect(box);
    painter.setPen(textColour);
    // The first baseline sits one ascent below the padding, so the tops of the letters meet the
    // padding.
    int y = box.top() + boxPaddingPx + metrics.ascent();
    for (const QString &line : lines) {
        painter.drawText(box.left() + boxPaddingPx, y, line);
        y += metrics.lineSpacing();
    }
    return box;
}

void paintRunning(QPainter &painter, QSize size, const AccuracyTest &test)
{
    const QList<AccuracyTarget> &targets = test.targets();
    painter.setBrush(doneColour);
    painter.setPen(Qt::NoPen);
    for (const AccuracyTarget &t : targets)
        if (t.taken)
            painter.drawEllipse(onScreen(t.target, size), doneDotRadiusPx, doneDotRadiusPx);

    // Only the current target gets the cross and ring; taken targets show as the dots above.
    const QPointF at = onScreen(targets[test.current()].target, size);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(targetColour, 1));
    painter.drawLine(at - QPointF(crossHalfPx, 0), at + QPointF(crossHalfPx, 0));
    painter.drawLine(at - QPointF(0, crossHalfPx), at + QPointF(0, crossHalfPx));
    painter.setPen(QPen(targetColour, 2));
    painter.drawEllipse(at, ringRadiusPx, ringRadiusPx);
    if (const double progress = test.restProgress(); progress > 0.0) {
        painter.setPen(QPen(restColour, restArcWidthPx, Qt::SolidLine, Qt::FlatCap));
        const QRectF ring(at - QPointF(ringRadiusPx, ringRadiusPx), QSizeF(2 * ringRadiusPx, 2 * ringRadiusPx));
        // A negative span runs clockwise: a progress of 0.5 gives -2880, half a turn from twelve
        // o'clock.
        painter.drawArc(ring, restArcStartSixteenths, -static_cast<int>(progress * fullCircleSixteenths));
    }

    const bool taken = test.phase() == AccuracyTest::Phase::Taken;
    const QStringList lines{
        QStringLiteral("Accuracy test: target %1 of %2").arg(test.current() + 1).arg(targets.size()),
        taken ? QStringLiteral("Taken. Lift the finger for the next target.")
              : QStringLiteral("Put a finger on the cross and hold it still."),
        QStringLiteral("Esc ends the test.")};
    // Away from the target, so the hand does not cover the words.
    const double y = at.y() < size.height() / 2.0 ? size.height() * textLowShare : size.height() * textHighShare;
    drawTextBox(painter, lines, QPointF(size.width() / 2.0, y));
}

void paintResult(QPainter &painter, QSize size, const AccuracyTest &test, const QStringList &notes)
{
    const AccuracyResult &r = test.result();
    // One factor for both the before and the after arrows keeps their lengths comparable.
    const double magnification = AccuracyView::arrowMagnification(r, size);
    for (qsizetype i = 0; i < r.targets.size(); ++i) {
        const AccuracyTarget &t = r.targets[i];
        const QPointF at = onScreen(t.target, size);
        const bool worst = r.worstRegion && t.region == *r.worstRegion;
        if (worst) {
            painter.setPen(QPen(worstColour, 1, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(at, worstRingRadiusPx, worstRingRadiusPx);
        }
        // Untaken targets are drawn grey and may have no arrow.
        painter.setPen(QPen(t.taken ? targetColour : pendingColour, 1));
        painter.drawLine(at - QPointF(resultCrossHalfPx, 0), at + QPointF(resultCrossHalfPx, 0));
        painter.drawLine(at - QPointF(0, resultCrossHalfPx), at + QPointF(0, resultCrossHalfPx));
        if (const std::optional<QPointF> &e = r.errorsPx[i])
            drawArrow(painter, at, at + *e * magnification, beforeColour, arrowWidthPx);
        // correctedErrorsPx may hold fewer entries than there are targets; targets past its end
        // get no corrected arrow.
        if (i < r.correctedErrorsPx.size()) {
            if (const std::optional<QPointF> &e = r.correctedErrorsPx[i]) {
                // A dot where it ends: after the correction most arrows are too short to see.
                const QPointF tip = at + *e * magnification;
                drawArrow(painter, at, tip, afterColour, correctedArrowWidthPx);
                painter.setPen(Qt::NoPen);
                painter.setBrush(afterColour);
                painter.drawEllipse(tip, correctedTipRadiusPx, correctedTipRadiusPx);
                painter.setBrush(Qt::NoBrush);
            }
        }
    }

    // The scale, in the box: a bar as long as a round error, magnified.
    const double barErrorPx = roundDown(scaleBarAimPx / magnification);
    const double barPx = barErrorPx * magnification;
    QString scale = QStringLiteral("arrows drawn %1 times their length; the bar is %2 px of error")
                        .arg(magnification, 0, 'g', 6)
                        .arg(barErrorPx, 0, 'g', 6);
    // Millimetres per pixel come from the heights alone: surfaceMm.height over surfacePx.height.
    if (r.hasSurfaceMm() && r.surfacePx.height() > 0.0)
        scale += QStringLiteral(" (%1 mm)").arg(barErrorPx * r.surfaceMm.height() / r.surfacePx.height(), 0, 'f',
                                                figureDecimals);

    QStringList lines{QStringLiteral("Accuracy test result")};
    lines << r.summary();
    lines << QStringLiteral("red: the tracker's error; green dot: where the correction puts it; dashed: the worst "
                            "region");
    lines << scale;
    lines << notes;
    lines << QStringLiteral("Esc closes the result, A runs the test again.");
    const QRect box = drawTextBox(painter, lines, QPointF(size.width() / 2.0, size.height() / 2.0), scaleBarRoomPx);
    // The bar starts at the box's left padding, halfway down the room reserved under the text,
    // with a tick at each end.
    const QPointF barStart(box.left() + boxPaddingPx, box.bottom() - boxPaddingPx - scaleBarRoomPx / 2.0);
    painter.setPen(QPen(textColour, 2));
    painter.drawLine(barStart, barStart + QPointF(barPx, 0));
    painter.drawLine(barStart + QPointF(0, -scaleBarTickPx), barStart + QPointF(0, scaleBarTickPx));
    painter.drawLine(barStart + QPointF(barPx, -scaleBarTickPx), barStart + QPointF(barPx, scaleBarTickPx));
}

} // namespace

AccuracyView::AccuracyView(const AccuracyTest &test, QWidget *canvas)
    : QWidget(canvas)
    , m_test(test)
{
    // Mouse events pass through to the canvas. The view paints its whole area itself, so Qt need
    // not clear it first.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(canvas->rect());
    canvas->installEventFilter(this);
    // qOverload picks update() without arguments, so each change repaints the whole view.
    connect(&test, &AccuracyTest::changed, this, qOverload<>(&QWidget::update));
}

void AccuracyView::setNotes(const QStringList &notes)
{
    m_notes = notes;
    update();
}

double AccuracyView::arrowMagnification(const AccuracyResult &result, QSize size)
{
    // With fewer than two targets or no positive largest error there is nothing to scale, so
    // arrows are drawn at their true length.
    if (result.targets.size() < 2 || !(result.before.maxPx > 0.0))
        return 1.0;
    // The spacing starts from the larger side, so targets that all coincide still give a finite
    // factor.
    double spacingPx = std::max(size.width(), size.height());
    for (qsizetype i = 0; i < result.targets.size(); ++i) {
        for (qsizetype j = i + 1; j < result.targets.size(); ++j) {
            const QPointF d = onScreen(result.targets[i].target - result.targets[j].target, size);
            const double apart = std::hypot(d.x(), d.y());
            // Coinciding targets are skipped, so they cannot drive the spacing to 0.
            if (apart > 0.0)
                spacingPx = std::min(spacingPx, apart);
        }
    }
    // Closest spacing 200 px and largest error 5 px give 0.35 × 200 / 5 = 14, rounded down to 10.
    // The factor is never below 1, so arrows are never shrunk.
    return std::max(1.0, roundDown(largestArrowShareOfSpacing * spacingPx / result.before.maxPx));
}

void AccuracyView::paint(QPainter &painter, QSize size, const AccuracyTest &test, const QStringList &notes)
{
    // Every phase starts from the opaque background the widget promised Qt; the ready phase shows
    // nothing else.
    painter.fillRect(QRect(QPoint(0, 0), size), backgroundColour);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (test.phase()) {
    case AccuracyTest::Phase::Ready:
        return;
    case AccuracyTest::Phase::Showing:
    case AccuracyTest::Phase::Taken:
        paintRunning(painter, size, test);
        return;
    case AccuracyTest::Phase::Finished:
        paintResult(painter, size, test, notes);
        return;
    }
}

void AccuracyView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, size(), m_test, m_notes);
}

bool AccuracyView::eventFilter(QObject *watched, QEvent *event)
{
    // Keeps the overlay covering the canvas when the canvas resizes, for example on going full
    // screen.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}
