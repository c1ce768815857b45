#pragma once

#include "analysis/AnalysisThresholds.h"
#include "touch/TrackerMessage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// What a source's finger stream says that the touches no longer show, read from the commands as they came:
// reports that repeat a stale position, a "set" for an id its frame's "alive" does not list, an id listed
// without a "set", a frame that never gets its number, positions off the surface, speeds that say another thing
// than the positions, and a sender whose name changes (counted by the analysis, which sees every sender).
// Each kind counts and keeps the number of the frame it was first seen in. One per source; what it keeps per
// frame and per session is cut at a fixed size.
class StreamFindings
{
public:
    enum class Kind { SetNotAlive, AliveWithoutSet, FrameWithoutFseq, PositionOutside, SpeedMismatch, SourceChanged };
    static constexpr std::size_t kinds = 6;
    // The JSON's names, in Kind's order.
    static constexpr std::array<std::string_view, kinds> names{"set_not_alive",    "alive_without_set",
                                                               "frame_without_fseq", "position_outside",
                                                               "speed_mismatch",   "source_changed"};

    static constexpr double outsideMargin = AnalysisThresholds::outsideMargin;
    static constexpr std::size_t speedRunReports = AnalysisThresholds::speedRunReports;
    static constexpr double speedMismatchShare = AnalysisThresholds::speedMismatchShare;
    static constexpr double speedMismatchMin = AnalysisThresholds::speedMismatchMin;
    static constexpr std::size_t speedSamples = 32;    // a run's speeds are compared over its first ones
    static constexpr std::size_t maxIds = 1024;        // ids kept of a frame's "alive" and "set"s
    static constexpr std::size_t maxSessions = 64;     // sessions followed at a time

    struct Finding
    {
        std::uint64_t count = 0;
        std::optional<std::int64_t> firstFrame; // none until a frame number is known
    };

    explicit StreamFindings(double aspect);
    // The surface's height over its width, so that distances are in widths.
    void setAspect(double aspect) { m_aspect = aspect; }

    // A command of this source's finger profile, as it came.
    void message(const TrackerMessage &message);
    // A touch report of a frame (after the frame rules), for the positions.
    void report(double x, double y, std::int64_t frameNumber);
    // A finding seen elsewhere; without a frame number it takes the next one the source sends.
    void found(Kind kind, std::optional<std::int64_t> frameNumber = std::nullopt);

    const std::array<Finding, kinds> &findings() const { return m_findings; }
    std::uint64_t duplicateReports() const { return m_duplicates; }

private:
    struct Session
    {
        std::int32_t id = 0;
        double x = 0.0; // the newest position sent
        double y = 0.0;
        double previousX = 0.0; // the one before it, when it differs
        double previousY = 0.0;
        bool hasPrevious = false;
        bool repeated = false; // the newest repeats the one before, which moved
        std::int64_t atUs = 0;
        // The moving run it is in: its reports, and the reported and stepped speeds inside it.
        std::size_t runReports = 0;
        bool runDecided = false;
        bool speedReported = false;
        std::array<double, speedSamples> reportedSpeeds{};
        std::array<double, speedSamples> steppedSpeeds{};
        std::size_t speeds = 0;
    };

    void set(const TrackerMessage &message);
    void alive(std::span<const std::int32_t> ids);
    void frame(std::int64_t frameNumber);
    void decideRun(Session &session);
    void endRun(Session &session);
    double distance(double x0, double y0, double x1, double y1) const;

    double m_aspect;
    std::array<Finding, kinds> m_findings{};
    std::uint64_t m_duplicates = 0;
    std::uint32_t m_awaitingFrame = 0; // kinds found whose first frame is the next to come
    // The frame being read: its "alive" (sorted), its "set" ids, and the last numbered frame's "alive".
    std::vector<std::int32_t> m_alive;
    std::vector<std::int32_t> m_setIds;
    std::vector<std::int32_t> m_previousAlive;
    bool m_frameHasAlive = false;
    bool m_anyFrame = false;
    std::vector<Session> m_sessions;
};
