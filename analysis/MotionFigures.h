#pragma once

#include "analysis/StreamFindings.h"
#include "analysis/TouchMotion.h"

#include <QJsonObject>
#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// The figures of a source's moving fingers and their identities, and their forms: the JSON keys of --report
// and tuio-inspect, and the lines of the inspector and of tuio-inspect's table.
struct MotionFigures
{
    TouchMotion::Figures motion;
    std::uint64_t duplicateReports = 0;
    std::uint64_t idSwaps = 0;
    std::array<StreamFindings::Finding, StreamFindings::kinds> findings{};

    std::uint64_t findingCount() const;

    // Adds the keys to a source's JSON object; lengths in mm as well when the surface's size is known.
    static void addJson(const MotionFigures &figures, QSizeF surfaceSizeMm, QJsonObject &source);
    static void describe(const MotionFigures &figures, QSizeF surfaceSizeMm,
                         std::vector<std::pair<QString, QString>> &lines);
};
