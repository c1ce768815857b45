#include "analysis/TrackerAnalysis.h"

#include "touch/TrackerMessage.h"

#include <algorithm>

namespace {

constexpr std::int64_t usPerMs = 1000;
constexpr double usPerS = 1e6;
// Silence is looked for this often (on the arrival clock), not at every frame.
constexpr std::int64_t silenceCheckUs = 100 * usPerMs;
const std::string screenSourceName = "screen";

} // namespace

void TrackerAnalysis::setSurfaceSizeMm(QSizeF size)
{
    m_run.surfaceMm = size.isValid() && !size.isEmpty() ? size : QSizeF();
}

SourceAnalysis &TrackerAnalysis::sourceNamed(const std::string &name)
{
    const std::string &key = name.empty() ? screenSourceName : name;
    if (m_lastSource < m_sources.size() && m_sources[m_lastSource].name() == key)
        return m_sources[m_lastSource];
    auto found = m_sourceIndex.find(key);
    if (found == m_sourceIndex.end()) {
        found = m_sourceIndex.emplace(key, m_sources.size()).first;
        m_sources.emplace_back(key);
    }
    m_lastSource = found->second;
    return m_sources[m_lastSource];
}

void TrackerAnalysis::noteArrival(std::int64_t arrivalUs)
{
    if (!m_anyArrival) {
        m_anyArrival = true;
        m_run.firstUs = arrivalUs;
        m_lastUs = arrivalUs;
        m_nextSilenceCheckUs = arrivalUs + silenceCheckUs;
        return;
    }
    m_run.firstUs = std::min(m_run.firstUs, arrivalUs);
    m_lastUs = std::max(m_lastUs, arrivalUs);
}

void TrackerAnalysis::touchFrame(const TouchFrame &frame)
{
    noteArrival(frame.arrivalUs);
    sourceNamed(frame.source).touchFrame(frame, m_run);
    if (frame.arrivalUs >= m_nextSilenceCheckUs)
        checkSilence(frame.arrivalUs);
}

void TrackerAnalysis::trackerMessage(const TrackerMessage &message)
{
    if (!message.touches)
        return;
    SourceAnalysis &source = sourceNamed(std::string(message.source));
    source.motion().message(message, m_run.aspect());
    if (message.command != TrackerMessage::Command::Source || message.sender == 0)
        return;
    const auto named = m_senderNames.find(message.sender);
    if (named == m_senderNames.end()) {
        if (m_senderNames.size() < senderNamesKept)
            m_senderNames.emplace(message.sender, message.source);
    } else if (named->second != message.source) {
        named->second = message.source;
        source.motion().stream().found(StreamFindings::Kind::SourceChanged);
    }
}

void TrackerAnalysis::noteLateFrame(const std::string &sourceName, std::int64_t frameNumber, std::int64_t arrivalUs)
{
    noteArrival(arrivalUs);
    sourceNamed(sourceName).noteLateFrame(frameNumber);
}

void TrackerAnalysis::advanceTo(std::int64_t nowUs)
{
    if (!m_anyArrival)
        return;
    m_lastUs = std::max(m_lastUs, nowUs);
    checkSilence(nowUs);
}

void TrackerAnalysis::checkSilence(std::int64_t nowUs)
{
    m_nextSilenceCheckUs = nowUs + silenceCheckUs;
    for (SourceAnalysis &source : m_sources)
        source.checkSilence(nowUs);
}

TrackerAnalysis::RunFigures TrackerAnalysis::figures() const
{
    RunFigures run;
    run.durationS = m_anyArrival ? static_cast<double>(m_lastUs - m_run.firstUs) / usPerS : 0.0;
    run.malformedDatagrams = m_malformedDatagrams;
    run.surfaceSizeMm = m_run.surfaceMm;
    for (const SourceAnalysis &source : m_sources)
        run.sources.push_back(source.figures(m_run));
    return run;
}

std::vector<TrackerAnalysis::SourceSeries> TrackerAnalysis::series() const
{
    std::vector<SourceSeries> all;
    for (const SourceAnalysis &source : m_sources)
        all.push_back(source.series());
    return all;
}

std::vector<TrackerAnalysis::LiveTouch> TrackerAnalysis::liveTouches() const
{
    std::vector<LiveTouch> live;
    for (const SourceAnalysis &source : m_sources)
        source.addLiveTouches(live, m_lastUs, m_run);
    return live;
}
