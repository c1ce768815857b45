/*
 * Builds the standard list of certify tasks and the console line that announces each one.
 * standardCertifyTasks appends tasks in a fixed order and scales every duration by timeScale. The
 * order is: lines across and down, hold, hold with taps, tap, drum, fingers, close, follow,
 * diagonals, lines off each edge, then the accuracy grid. Once the list is built, each task gets a
 * timeout of its busy time plus slack. announcement prints the task's fields for its kind after a
 * "test task N of M" head, through a small snprintf helper.
 */
#include "certify/CertifyTask.h"

#include <algorithm>
#include <cstdio>

namespace {

// Time for the tester to get there and back, beyond what the task itself takes.
constexpr double slackSeconds = 5.0;
// Tapping has no pace of its own: the budget a tester needs for twenty taps without hurry.
constexpr double tapSeconds = 10.0;
// The time allowed per accuracy target: a 5 by 4 grid gets 3 * 20 = 60 s at scale 1.
constexpr double accuracyTargetSeconds = 3.0;
// The edge zone's width: when the surface's size is known, the outer targets sit in its middle.
constexpr double edgeZoneMm = 3.5;

std::string format(const char *pattern, auto... values)
{
    char text[256];
    // Output longer than 255 characters is cut to fit, and a negative snprintf result gives an
    // empty string.
    const int n = std::snprintf(text, sizeof text, pattern, values...);
    return std::string(text, static_cast<std::size_t>(std::clamp(n, 0, int(sizeof text) - 1)));
}

CertifyTask line(QPointF a, QPointF b, double seconds, bool offEdge = false)
{
    CertifyTask t;
    t.kind = CertifyTask::Kind::Line;
    t.a = a;
    t.b = b;
    t.seconds = seconds;
    t.offEdge = offEdge;
    return t;
}

} // namespace

std::string CertifyTask::announcement(int number, int total, std::int64_t wallStartUs) const
{
    // For example, "test task 3 of 24: ", since the standard list holds 24 tasks.
    const std::string head = format("test task %d of %d: ", number, total);
    switch (kind) {
    case Kind::Line:
        return head + format("line %.4f %.4f to %.4f %.4f in %.2f s", a.x(), a.y(), b.x(), b.y(), seconds);
    case Kind::Hold:
        return head + format("hold %.4f %.4f for %.2f s", a.x(), a.y(), seconds);
    case Kind::HoldTap:
        return head + format("hold %.4f %.4f for %.2f s while tapping %.4f %.4f %d times", a.x(), a.y(), seconds, b.x(), b.y(), count);
    case Kind::Tap:
        return head + format("tap %.4f %.4f %d times", a.x(), a.y(), count);
    case Kind::Drum:
        return head + format("drum %.4f %.4f and %.4f %.4f for %.2f s", a.x(), a.y(), b.x(), b.y(), seconds);
    case Kind::Fingers:
        return head + format("fingers %d around %.4f %.4f radius %.4f for %.2f s", count, a.x(), a.y(), radius, seconds);
    case Kind::Close:
        return head + format("close %.4f %.4f and %.4f %.4f in %.2f s", a.x(), a.y(), b.x(), b.y(), seconds);
    case Kind::Follow:
        // The cast to long long makes the value match %lld whatever type std::int64_t is.
        return head + format("follow circle %.4f %.4f radius %.4f period %.2f s turns %d from %lld", a.x(), a.y(), radius, seconds,
                             count, static_cast<long long>(wallStartUs));
    case Kind::Accuracy:
        return head + format("accuracy grid %d by %d margin %.4f", columns, rows, edgeMargin);
    }
    // Reached only by a kind value outside the listed ones, which gets the head alone.
    return head;
}

QList<CertifyTask> standardCertifyTasks(QSizeF surfaceMm, double timeScale)
{
    // A zero or negative scale is treated as 1, so no duration becomes zero or negative.
    const double s = timeScale > 0.0 ? timeScale : 1.0;
    QList<CertifyTask> tasks;
    // Two passes, first at 1 s and then at 3 s. Each pass runs right, left, down and up through
    // the middle at 0.1 to 0.9.
    for (const double seconds : {1.0, 3.0}) {
        tasks << line({0.1, 0.5}, {0.9, 0.5}, seconds * s) << line({0.9, 0.5}, {0.1, 0.5}, seconds * s)
              << line({0.5, 0.1}, {0.5, 0.9}, seconds * s) << line({0.5, 0.9}, {0.5, 0.1}, seconds * s);
    }

    CertifyTask hold;
    hold.kind = CertifyTask::Kind::Hold;
    hold.a = {0.5, 0.5};
    hold.seconds = 3.0 * s;
    tasks << hold;

    // The copy keeps hold's point a and its 3 s duration.
    CertifyTask holdTap = hold;
    holdTap.kind = CertifyTask::Kind::HoldTap;
    holdTap.b = {0.6, 0.5};
    holdTap.count = 5;
    tasks << holdTap;

    CertifyTask tap;
    tap.kind = CertifyTask::Kind::Tap;
    tap.a = {0.3, 0.3};
    tap.count = 20;
    tap.seconds = tapSeconds * s;
    tasks << tap;

    CertifyTask drum;
    drum.kind = CertifyTask::Kind::Drum;
    drum.a = {0.45, 0.5};
    drum.b = {0.55, 0.5};
    drum.seconds = 5.0 * s;
    tasks << drum;

    CertifyTask fingers;
    fingers.kind = CertifyTask::Kind::Fingers;
    fingers.a = {0.5, 0.5};
    fingers.count = 5;
    fingers.radius = 0.15;
    fingers.seconds = 2.0 * s;
    tasks << fingers;

    CertifyTask close;
    close.kind = CertifyTask::Kind::Close;
    close.a = {0.3, 0.5};
    close.b = {0.7, 0.5};
    close.seconds = 3.0 * s;
    tasks << close;

    CertifyTask follow;
    follow.kind = CertifyTask::Kind::Follow;
    follow.a = {0.5, 0.5};
    follow.radius = 0.3;
    follow.seconds = 3.0 * s;
    follow.count = 4;
    follow.leadSeconds = 1.0 * s;
    tasks << follow;

    for (const double seconds : {1.0, 3.0})
        tasks << line({0.1, 0.1}, {0.9, 0.9}, seconds * s) << line({0.9, 0.1}, {0.1, 0.9}, seconds * s);

    // From the centre to the middle of each edge, at coordinate 0 or 1, marked offEdge.
    tasks << line({0.5, 0.5}, {1.0, 0.5}, 1.0 * s, true) << line({0.5, 0.5}, {0.0, 0.5}, 1.0 * s, true)
          << line({0.5, 0.5}, {0.5, 0.0}, 1.0 * s, true) << line({0.5, 0.5}, {0.5, 1.0}, 1.0 * s, true);

    CertifyTask accuracy;
    accuracy.kind = CertifyTask::Kind::Accuracy;
    accuracy.columns = 5;
    accuracy.rows = 4;
    accuracy.edgeMargin = 0.04;
    // The larger side gives the smaller share, so the outer targets fall within the edge zone on
    // both sides. For example, a 1000 by 600 mm surface gives 0.5 * 3.5 / 1000 = 0.00175: 1.75 mm
    // from the left and right edges and 1.05 mm from the top and bottom.
    if (surfaceMm.isValid() && surfaceMm.width() > 0.0 && surfaceMm.height() > 0.0)
        accuracy.edgeMargin = std::min(accuracy.edgeMargin, 0.5 * edgeZoneMm / std::max(surfaceMm.width(), surfaceMm.height()));
    // 3 * 5 * 4 * 1 = 60 s at scale 1.
    accuracy.seconds = accuracyTargetSeconds * accuracy.columns * accuracy.rows * s;
    tasks << accuracy;

    for (CertifyTask &t : tasks) {
        // The follow is busy for its lead plus one period per turn: 1 + 3 * 4 = 13 s, so its
        // timeout is 18 s at scale 1. The tap gets 10 + 5 = 15 s.
        const double busy = t.kind == CertifyTask::Kind::Follow ? t.leadSeconds + t.seconds * t.count : t.seconds;
        t.timeoutSeconds = busy + slackSeconds * s;
    }
    return tasks;
}
