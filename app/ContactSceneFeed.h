#pragma once

#include "canvas/ContactOverlay.h"

#include <memory>
#include <mutex>

// Hands the scene of the tracker's other contacts (tagged objects, blobs of their own) from the receiving
// thread to the contact overlay on the GUI thread. Only the newest scene waits and at most one delivery is on
// its way, so a busy GUI thread skips scenes rather than piling them up.
class ContactSceneFeed
{
public:
    // Delivers on overlay's thread; a delivery still queued when the overlay goes is dropped with it.
    explicit ContactSceneFeed(ContactOverlay *overlay);

    // From any thread.
    void publish(ContactScene scene);

private:
    struct Mailbox
    {
        std::mutex mutex;
        ContactScene latest;
        bool queued = false;
    };

    ContactOverlay *m_overlay; // lives until the receiving thread has stopped
    // Shared with the queued deliveries, which may run after the feed is gone.
    std::shared_ptr<Mailbox> m_mailbox = std::make_shared<Mailbox>();
};
