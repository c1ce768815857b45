#include "bench/OwnChainReceiver.h"

#include "bench/ProbedCanvas.h"
#include "bench/ProbedTuioListener.h"
#include "app/TrackerMeasuring.h"
#include "app/TrackerStatusSource.h"
#include "pipeline/TouchFrameMaker.h"
#include "bench/TimedTuioListener.h"
#include "app/Scrivana.h"
#include "canvas/GestureReadoutOverlay.h"
#include "recognition/GestureSession.h"
#include "canvas/TouchDetailsOverlay.h"
#include "canvas/TrackerStatusOverlay.h"
#include "datagram/TuioRecording.h"
#include "tuio/TuioClient.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The main window's starting size, which the canvas fills.
constexpr int canvasWidthPx = 575;
constexpr int canvasHeightPx = 454;

} // namespace

OwnChainReceiver::OwnChainReceiver(LatencyLog &log, int cursorCount, Extras extras)
    : m_gestures(std::make_unique<GestureSession>(Scrivana::engineScreenSize()))
    , m_canvas(std::make_unique<ProbedCanvas>(log, cursorCount - 1))
    , m_listener(std::make_unique<ProbedTuioListener>(log, cursorCount - 1))
    , m_client(std::make_unique<TUIO::TuioClient>(0))
{
    m_canvas->touchFrames().addObserver(m_gestures.get());
    // A child of the canvas, gone with it; so are the overlays below.
    m_canvas->addOverlay(new GestureReadoutOverlay(m_gestures->readout(), m_canvas.get()));
    m_canvas->setTouchLabel(QStringLiteral("TUIO Cursor"));
    m_canvas->resize(canvasWidthPx, canvasHeightPx);
    m_canvas->show();
    // In the window's order: the listener knows the canvas before the client knows the listener.
    m_listener->canvas = m_canvas.get();
    m_client->addListener(m_listener.get());
    TrackerStatusOverlay *status = nullptr;
    if (extras.trackerStatusShown) {
        status = new TrackerStatusOverlay(m_canvas.get());
        m_canvas->addOverlay(status);
        status->setSource(trackerStatusSource(*m_client));
        status->setShown(true);
    }
    if (extras.analysis) {
        // A maker of its own, so that the measuring's cost (its measured frames and the analysis) is timed
        // apart from the drawing's; the window shares one maker, so this is the most it costs.
        m_measuringMaker = std::make_unique<TouchFrameMaker>();
        m_timedMeasuring = std::make_unique<TimedTuioListener>(*m_measuringMaker);
        TUIO::TuioClient unused; // the maker is fed through the timed listener instead
        m_measuring = std::make_unique<TrackerMeasuring>(unused, *m_measuringMaker, QSizeF());
        m_client->addListener(m_timedMeasuring.get());
        if (extras.inspectorShown) {
            auto *inspector = new TouchDetailsOverlay(status, m_canvas.get());
            m_canvas->addOverlay(&inspector->marks());
            m_canvas->addOverlay(inspector);
            inspector->setSource([this] { return m_measuring->snapshot(m_client->status().malformedDatagrams); });
            inspector->setShown(true);
        }
    }
    if (!extras.recordPath.empty()) {
        std::string error;
        m_recording = datagram::TuioRecording::create(extras.recordPath, datagram::TuioRecording::Overwrite::Allow, error);
        if (!m_recording) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        // As the window wires it: the datagram tap on the receiving thread.
        datagram::TuioRecording *recording = m_recording.get();
        m_client->setDatagramTap([recording](const char *data, int size, const datagram::Endpoint &sender) {
            recording->record(data, static_cast<std::size_t>(size), sender);
        });
    }
    m_client->start(false);
}

OwnChainReceiver::~OwnChainReceiver()
{
    // The window's order: reception stops before the listener and the canvas go.
    m_client->stop();
    m_timedMeasuring.reset();
    m_measuring.reset();
    m_measuringMaker.reset();
    m_listener.reset();
    m_client.reset();
    if (m_recording) {
        const std::string path = m_recording->path();
        m_recording.reset();
        std::remove(path.c_str()); // a scratch file of the bench
    }
    m_canvas.reset();
    m_gestures.reset();
}

int OwnChainReceiver::port() const
{
    return m_client->port();
}

std::int64_t OwnChainReceiver::framesReceived() const
{
    return m_listener->frames();
}

std::int64_t OwnChainReceiver::receivingThreadCpuNs() const
{
    return m_listener->cpuClock().cpuNs();
}

bool OwnChainReceiver::isQuiet() const
{
    return m_gestures->readout().text().isEmpty() && m_client->cursors().empty();
}

std::int64_t OwnChainReceiver::analysisCpuNs() const
{
    return m_timedMeasuring ? m_timedMeasuring->cpuNs() : 0;
}

std::int64_t OwnChainReceiver::analysisFrames() const
{
    return m_timedMeasuring ? m_timedMeasuring->frames() : 0;
}
