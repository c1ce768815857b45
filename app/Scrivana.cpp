#include "app/Scrivana.h"

#include "app/ContactSceneFeed.h"
#include "app/MainWindowForm.h"
#include "app/MyTuioListener.h"
#include "app/TrackerStatusSource.h"
#include "app/TrackerStatusTrace.h"
#include "app/WindowKeys.h"
#include "canvas/ContactOverlay.h"
#include "canvas/QPaintWidget.h"
#include "canvas/TrackerStatusOverlay.h"
#include "tuio/TuioClient.h"

namespace {

const QString titlePrefix = QStringLiteral("Scrivana (");
constexpr char16_t copyrightSign = u'\u00A9';
const QString makerNotice = QStringLiteral(" 2026 the Scrivana developers)");
const QString touchLabel = QStringLiteral("TUIO Cursor");

} // namespace

Scrivana::Scrivana(std::unique_ptr<TUIO::TuioClient> tuioClient, QWidget *parent, const LaunchOptions &options,
                   const TUIO::DatagramForwarder *forwarder)
    : QWidget(parent)
    , m_form(std::make_unique<MainWindowForm>())
    , m_tuioClient(std::move(tuioClient))
{
    m_form->build(this);
    m_keys = new WindowKeys(this, m_form->paintWidget);

    // The listener needs the canvas before the client can call it.
    m_tuioListener = std::make_unique<MyTuioListener>();
    m_tuioListener->canvas = m_form->paintWidget;
    m_tuioListener->flipX = options.flipX;
    m_tuioListener->flipY = options.flipY;
    m_contactFeed = std::make_unique<ContactSceneFeed>(&m_keys->contacts());
    m_tuioListener->contacts = m_contactFeed.get();
    m_keys->contacts().setObjectsShown(options.showObjects);
    m_tuioClient->addListener(m_tuioListener.get());

    // Read on the GUI thread, a few times a second while shown, once a second while traced.
    const TrackerStatusOverlay::Source status = trackerStatusSource(*m_tuioClient, forwarder);
    m_keys->trackerStatus().setSource(status);
    new TrackerStatusTrace(status, this);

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
    }
}

Scrivana::~Scrivana()
{
    m_form.reset();

    // stop() returns only once the receiving thread has finished, so no callback can reach the listener or
    // post to the canvas after this line.
    m_tuioClient->stop();
    m_tuioListener.reset();
    m_contactFeed.reset();
    m_tuioClient.reset();
}
