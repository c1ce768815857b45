/*
 * Polls the status source on a timer and writes its formatted fields, joined into one line, as a
 * debug message in the tuio category.
 */
#include "app/TrackerStatusTrace.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcTuio, "scrivana.tuio", QtInfoMsg)

const QString fieldSeparator = QStringLiteral("; ");

} // namespace

TrackerStatusTrace::TrackerStatusTrace(TrackerStatusOverlay::Source source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TrackerStatusTrace::write);
    // This is checked only here, so turning debug output on later leaves the timer stopped.
    if (lcTuio().isDebugEnabled())
        m_timer.start();
}

void TrackerStatusTrace::write()
{
    qCDebug(lcTuio).noquote() << TrackerStatusOverlay::format(m_source()).join(fieldSeparator);
}
