#pragma once

#include "gestures/GestureEngine.h"
#include "gestures/GestureTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

// Every gesture in one place: its kind, the touch counts its classifier takes, whether it scores motion, the
// classifier, and the name the readout shows. Adding a gesture is its kind in GestureKind, its classifier in a
// file of its own, and its row here, in kind order; the checks below the table refuse a gap or a row out of
// place when the program is built.

// A classifier is a specialization of GestureEngine::classify, defined in its family's source file.
template <> double GestureEngine::classify<GestureKind::Zoom>(const CycleInput &, GestureResult &);
template <> double GestureEngine::classify<GestureKind::Rotate>(const CycleInput &, GestureResult &);
template <> double GestureEngine::classify<GestureKind::TwoFingerDrag>(const CycleInput &, GestureResult &);
template <> double GestureEngine::classify<GestureKind::ThreeFingerSwipe>(const CycleInput &, GestureResult &);
template <> double GestureEngine::classify<GestureKind::FourFingerSwipe>(const CycleInput &, GestureResult &);
template <> double GestureEngine::classify<GestureKind::Drag>(const CycleInput &, GestureResult &);
template <> double GestureEngine::classify<GestureKind::Tap>(const CycleInput &, GestureResult &);
template <> double GestureEngine::classify<GestureKind::TwoFingerTap>(const CycleInput &, GestureResult &);
template <> double GestureEngine::classify<GestureKind::Press>(const CycleInput &, GestureResult &);
template <> double GestureEngine::classify<GestureKind::PressAndTap>(const CycleInput &, GestureResult &);
template <> double GestureEngine::classify<GestureKind::HandPinchExpand>(const CycleInput &, GestureResult &);

// How the readout names a gesture.
enum class ReadoutStyle {
    Plain,  // the name alone
    Signed, // positive or negative name by the sign of a value averaged over the latest reports; name when 0
    Swipe,  // the name and, once known, the swipe's direction
};

struct ReadoutName
{
    ReadoutStyle style = ReadoutStyle::Plain;
    const char *name = nullptr;
    const char *positive = nullptr;                         // Signed only
    const char *negative = nullptr;                         // Signed only
    double GestureResult::*signedValue = nullptr;           // Signed only: the value whose sign decides
    int averageWindow = 0;                                  // Signed only: reports averaged
};

// Touch counts as a bit set, bit n standing for n touches (0 to maxTouches).
constexpr std::uint32_t touchCountSet(std::initializer_list<int> counts)
{
    std::uint32_t bits = 0;
    for (const int n : counts)
        bits |= std::uint32_t{1} << n;
    return bits;
}
constexpr std::uint32_t anyTouchCountSet = (std::uint32_t{1} << (GestureEngine::maxTouches + 1)) - 1;
static_assert(GestureEngine::maxTouches < 31, "touch counts fit one 32-bit set");

struct GestureCatalog
{
    using Classify = double (GestureEngine::*)(const GestureEngine::CycleInput &cycle, GestureResult &result);

    struct Row
    {
        GestureKind kind;
        std::uint32_t touchCounts; // bit n set: the classifier takes n touches
        bool scoresMotion;         // scored only in cycles that complete a step of some touch's motion
        Classify classify;
        ReadoutName readout;
    };

    static constexpr int zoomAverageWindow = 5;
    static constexpr int rotateAverageWindow = 5;
    static constexpr int handPinchAverageWindow = 16;

    // In kind order: the kind's number is its place in the scoring order.
    static constexpr std::array<Row, gestureKindCount> rows{{
        {GestureKind::Zoom, touchCountSet({2}), true, &GestureEngine::classify<GestureKind::Zoom>,
         {ReadoutStyle::Signed, "zoom", "zoom (spread)", "zoom (pinch)", &GestureResult::zoomDelta,
          zoomAverageWindow}},
        // A negative rotation is clockwise on screen.
        {GestureKind::Rotate, touchCountSet({2}), true, &GestureEngine::classify<GestureKind::Rotate>,
         {ReadoutStyle::Signed, "rotate", "rotate (anti-clockwise)", "rotate (clockwise)",
          &GestureResult::rotationDelta, rotateAverageWindow}},
        {GestureKind::TwoFingerDrag, touchCountSet({2}), true, &GestureEngine::classify<GestureKind::TwoFingerDrag>,
         {ReadoutStyle::Plain, "two finger drag"}},
        {GestureKind::ThreeFingerSwipe, touchCountSet({3}), true,
         &GestureEngine::classify<GestureKind::ThreeFingerSwipe>, {ReadoutStyle::Swipe, "three finger swipe"}},
        {GestureKind::FourFingerSwipe, touchCountSet({4}), true, &GestureEngine::classify<GestureKind::FourFingerSwipe>,
         {ReadoutStyle::Swipe, "four finger swipe"}},
        // Decided by distance from where the finger went down, at every report.
        {GestureKind::Drag, touchCountSet({1}), false, &GestureEngine::classify<GestureKind::Drag>,
         {ReadoutStyle::Plain, "drag"}},
        // Lift gestures are decided in the cycle after the last lift, with no touch left.
        {GestureKind::Tap, touchCountSet({0}), false, &GestureEngine::classify<GestureKind::Tap>,
         {ReadoutStyle::Plain, "tap"}},
        {GestureKind::TwoFingerTap, touchCountSet({0, 2}), false, &GestureEngine::classify<GestureKind::TwoFingerTap>,
         {ReadoutStyle::Plain, "two finger tap"}},
        // Press fills its result whatever the count; press and tap forgets its pair on counts other than 1 and 2.
        {GestureKind::Press, anyTouchCountSet, false, &GestureEngine::classify<GestureKind::Press>,
         {ReadoutStyle::Plain, "press"}},
        {GestureKind::PressAndTap, anyTouchCountSet, false, &GestureEngine::classify<GestureKind::PressAndTap>,
         {ReadoutStyle::Plain, "press and tap"}},
        {GestureKind::HandPinchExpand, touchCountSet({4, 5}), true,
         &GestureEngine::classify<GestureKind::HandPinchExpand>,
         {ReadoutStyle::Signed, "four or five finger...", "four or five finger spread", "four or five finger pinch",
          &GestureResult::zoomDelta, handPinchAverageWindow}},
    }};

    // The row of kind; kind must not be None.
    static constexpr const Row &row(GestureKind kind) { return rows[static_cast<std::size_t>(kind) - 1]; }

    // The row of kind; nullptr for None or a number outside the enumeration.
    static constexpr const Row *find(GestureKind kind)
    {
        const auto k = static_cast<std::size_t>(kind);
        return k >= 1 && k <= rows.size() ? &rows[k - 1] : nullptr;
    }

    static constexpr bool takesTouchCount(const Row &row, int touchCount)
    {
        return touchCount >= 0 && touchCount <= GestureEngine::maxTouches && (row.touchCounts >> touchCount & 1U) != 0;
    }

    // Row i holds kind i + 1, with a name and, when signed, all it needs to be named.
    static constexpr bool rowsInKindOrder()
    {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Row &r = rows[i];
            if (static_cast<std::size_t>(r.kind) != i + 1 || r.readout.name == nullptr)
                return false;
            if (r.readout.style == ReadoutStyle::Signed
                && (r.readout.positive == nullptr || r.readout.negative == nullptr
                    || r.readout.signedValue == nullptr || r.readout.averageWindow <= 0))
                return false;
        }
        return true;
    }

    // Row i has kind i + 1's own classifier. Compared with that classifier rather than with nullptr: under GCC's
    // null sanitizer a member pointer compared with nullptr is not a constant expression.
    template <std::size_t... I>
    static constexpr bool classifiersInKindOrder(std::index_sequence<I...>)
    {
        return ((rows[I].classify == &GestureEngine::classify<static_cast<GestureKind>(I + 1)>) && ...);
    }
};

static_assert(GestureCatalog::rowsInKindOrder(), "one row per gesture kind, in kind order, none missing");
static_assert(GestureCatalog::classifiersInKindOrder(std::make_index_sequence<GestureCatalog::rows.size()>{}),
              "each row with its own kind's classifier");
