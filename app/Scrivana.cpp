#include "app/Scrivana.h"

#include "app/AccuracyControl.h"
#include "app/MainWindowForm.h"
#include "app/MyTuioListener.h"
#include "app/TrackerMeasuring.h"
#include "app/TrackerStatusSource.h"
#include "app/TrackerStatusTrace.h"
#include "app/WindowKeys.h"
#include "canvas/FlashOverlay.h"
#include "canvas/GestureReadoutOverlay.h"
#include "canvas/TouchDetailsOverlay.h"
#include "canvas/ContactOverlay.h"
#include "canvas/NoticeOverlay.h"
#include "canvas/QPaintWidget.h"
#include "canvas/TrackerStatusOverlay.h"
#include "recognition/GestureSession.h"
#include "report/TrackerReport.h"
#include "tuio/TuioClient.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <iostream>

namespace {

const QString titlePrefix = QStringLiteral("Scrivana (");
constexpr char16_t copyrightSign = u'\u00A9';
const QString makerNotice = QStringLiteral(" 2026 the Scrivana developers)");
const QString touchLabel = QStringLiteral("TUIO Cursor");

// Without a screen (a headless start) the engine still needs a size to report pixels in.
constexpr QSize fallbackScreenSize(1920, 1080);

} // namespace

Scrivana::Scrivana(std::unique_ptr<TUIO::TuioClient> tuioClient, QWidget *parent, const LaunchOptions &options,
                   const datagram::DatagramForwarder *forwarder)
    : QWidget(parent)
    , m_form(std::make_unique<MainWindowForm>())
    , m_tuioClient(std::move(tuioClient))
    , m_reportPath(options.reportPath)
{
    m_form->build(this);
    QPaintWidget *canvas = m_form->paintWidget;
    // The gestures are recognized before the canvas draws a frame, and their readout is the first overlay.
    m_gestures = std::make_unique<GestureSession>(engineScreenSize());
    canvas->touchFrames().addObserver(m_gestures.get());
    canvas->addOverlay(new GestureReadoutOverlay(m_gestures->readout(), this));
    m_keys = new WindowKeys(this, canvas);

    // The listener needs the canvas before the client can call it. Its touches and the other contacts reach
    // the canvas together, one posted frame each.
    m_tuioListener = std::make_unique<MyTuioListener>();
    m_tuioListener->canvas = m_form->paintWidget;
    m_tuioListener->flipX = options.flipX;
    m_tuioListener->flipY = options.flipY;
    if (options.calibration)
        m_tuioListener->correction = options.calibration->homography;
    ContactOverlay *contacts = &m_keys->contacts();
    m_form->paintWidget->setContactsTaker([contacts](const ContactScene &scene) { contacts->setScene(scene); });
    contacts->setObjectsShown(options.showObjects);

    // The pipeline tuio-inspect builds too: it adds the listener to the client and measures its frames on the
    // receiving thread; read here a few times a second while the inspector is shown.
    m_measuring = std::make_unique<TrackerMeasuring>(*m_tuioClient, *m_tuioListener, options.surfaceSizeMm);
    m_keys->inspector().setTouchLabel(touchLabel);
    m_keys->inspector().setSource([this] { return m_measuring->snapshot(m_tuioClient->status().malformedDatagrams); });
    m_keys->setReportSource([this] { return m_measuring->report(m_tuioClient->status().malformedDatagrams); });
    if (options.flash) {
        auto *flash = new FlashOverlay(canvas);
        canvas->addOverlay(flash);
        canvas->touchFrames().addObserver(flash);
    }

    // Read on the GUI thread, a few times a second while shown, once a second while traced.
    QString correction;
    if (options.calibration)
        correction = options.calibrationPath.isEmpty() ? QStringLiteral("yes") : QFileInfo(options.calibrationPath).fileName();
    const TrackerStatusOverlay::Source status = trackerStatusSource(*m_tuioClient, correction.toStdString(), forwarder,
                                                                    [this] { return m_measuring->activeTrackers(); });
    m_keys->trackerStatus().setSource(status);
    new TrackerStatusTrace(status, this);

    m_accuracy = new AccuracyControl(this, m_form->paintWidget, options.surfaceSizeMm,
                                     options.calibration ? options.calibration->homography : Homography(), std::cout);
    m_accuracyAtStart = options.accuracyPath;

    // Until the first touch the canvas is blank: say what it waits for, where, and how to get help.
    const int port = m_tuioClient->port();
    const QString where = options.listenAddress.isEmpty() ? QStringLiteral("every interface")
                                                          : options.listenAddress;
    const QString waiting = port > 0 ? QStringLiteral("Waiting for a TUIO tracker on UDP port %1 (%2).").arg(port).arg(where)
                                     : QStringLiteral("Not receiving TUIO: UDP port %1 could not be opened.")
                                           .arg(options.port);
    m_keys->notices().setStartHint(waiting + QStringLiteral("\nDraw with the mouse meanwhile. F1 or ? shows the keys "
                                                            "and options, Ctrl+Q quits."));
    m_keys->notices().setHelpText(CommandLine::windowHelpText());

    setWindowTitle(titlePrefix + QChar(copyrightSign) + makerNotice);
    m_form->paintWidget->setTouchLabel(touchLabel);
}

void Scrivana::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Touches are placed in canvas pixels as the canvas draws them. Until the window is shown the canvas has
    // not its size yet, so a tracker already sending would have its first touches drawn in a corner; what it
    // sends meanwhile waits in the socket.
    if (!m_tuioStarted) {
        m_tuioStarted = true;
        m_tuioClient->start(false);
        if (!m_accuracyAtStart.isEmpty())
            m_accuracy->start(m_accuracyAtStart);
    }
}

QSize Scrivana::engineScreenSize()
{
    // From (0, 0), whatever the screen's own origin.
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : fallbackScreenSize;
}

Scrivana::~Scrivana()
{
    // The canvas goes with the window, after the session: it must hand the session no further frame.
    m_form->paintWidget->touchFrames().removeObserver(m_gestures.get());
    m_form.reset();

    // stop() returns only once the receiving thread has finished, so no callback can reach the listener or
    // post to the canvas after this line.
    m_tuioClient->stop();
    if (!m_reportPath.isEmpty()) {
        QString error;
        if (!m_measuring->writeJson(m_reportPath, m_tuioClient->status().malformedDatagrams, error))
            std::cerr << "scrivana: cannot write the tracker figures to " << m_reportPath.toStdString() << ": "
                      << error.toStdString() << std::endl;
    }
    m_measuring.reset();
    m_tuioListener.reset();
    m_tuioClient.reset();
}
