#pragma once

#include "analysis/AnalysisThresholds.h"
#include "analysis/TouchMotion.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Whether two touches that pass close by keep their identities: at their closest approach each was heading
// somewhere (at the speed of its three reports before); when the three reports of each after it lie where the
// other was heading rather than where it itself was, the tracker gave each touch the other's id. One per
// source, fed after every frame with the touches down; it keeps at most maxEncounters pairs at a time.
class IdentitySwaps
{
public:
    static constexpr double closeDistance = AnalysisThresholds::swapDistance; // touches this close meet
    static constexpr std::size_t headingReports = AnalysisThresholds::headingReports;
    static constexpr double swapShare = AnalysisThresholds::swapShare; // of the summed squared distances
    static constexpr std::size_t maxEncounters = 32;

    struct Contact
    {
        int id = 0;
        const TouchMotion *motion = nullptr;
        bool reported = false;    // in this frame
        TouchMotion::Position at; // its newest report
    };

    explicit IdentitySwaps(double aspect);
    // The surface's height over its width, so that distances are in widths.
    void setAspect(double aspect) { m_aspect = aspect; }

    // The touches down after a frame, in any order (they are sorted here).
    void frame(std::span<Contact> contacts);
    // A touch went up: its encounters end undecided.
    void touchUp(int id);

    std::uint64_t swaps() const { return m_swaps; }

private:
    using Position = TouchMotion::Position;

    // One touch of an encounter: where it was heading at the closest approach, and where it went after.
    struct Side
    {
        int id = 0;
        Position from;     // its report before the closest approach
        Position velocity; // per report, over the three before
        std::array<Position, headingReports> after{};
        std::size_t afterCount = 0;
    };

    struct Encounter
    {
        std::array<Side, 2> sides{};
        double closest = 0.0; // squared, in widths
        bool decided = false;
    };

    double squared(Position a, Position b) const
    {
        const double dx = b.x - a.x;
        const double dy = (b.y - a.y) * m_aspect;
        return dx * dx + dy * dy;
    }
    // The distance from the reports after to the heading given, summed squared.
    double offHeading(const Side &side, const Side &heading) const;
    static void startSide(Side &side, const Contact &contact);

    double m_aspect;
    std::vector<Encounter> m_encounters;
    std::uint64_t m_swaps = 0;
};
