/*
 * Keeps only the newest scene in a shared mailbox and posts at most one queued delivery to the
 * overlay's thread at a time.
 */
#include "app/ContactSceneFeed.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

ContactSceneFeed::ContactSceneFeed(ContactOverlay *overlay)
    : m_overlay(overlay)
{
}

void ContactSceneFeed::publish(ContactScene scene)
{
    {
        const std::lock_guard lock(m_mailbox->mutex);
        m_mailbox->latest = std::move(scene);
        // A queued delivery that has not run yet will take this newer scene.
        if (m_mailbox->queued)
            return;
        m_mailbox->queued = true;
    }
    QMetaObject::invokeMethod(
        m_overlay,
        [mailbox = m_mailbox, overlay = m_overlay] {
            ContactScene newest;
            {
                const std::lock_guard lock(mailbox->mutex);
                newest = std::move(mailbox->latest);
                mailbox->queued = false;
            }
            overlay->setScene(std::move(newest));
        },
        Qt::QueuedConnection);
}
