#include "analysis/IdentitySwaps.h"

#include <algorithm>

IdentitySwaps::IdentitySwaps(double aspect)
    : m_aspect(aspect)
{
}

void IdentitySwaps::startSide(Side &side, const Contact &contact)
{
    // The three reports before the one at the closest approach: that one may already be the other finger's.
    const Position newest = contact.motion->back(1);
    const Position oldest = contact.motion->back(headingReports);
    side.id = contact.id;
    side.from = newest;
    side.velocity = {(newest.x - oldest.x) / (headingReports - 1), (newest.y - oldest.y) / (headingReports - 1)};
    side.afterCount = 0;
}

double IdentitySwaps::offHeading(const Side &side, const Side &heading) const
{
    double sum = 0.0;
    for (std::size_t k = 0; k < side.afterCount; ++k) {
        // The k-th report after the closest approach is k + 2 reports after the heading's origin.
        const double steps = static_cast<double>(k + 2);
        const Position expected{heading.from.x + steps * heading.velocity.x, heading.from.y + steps * heading.velocity.y};
        sum += squared(side.after[k], expected);
    }
    return sum;
}

void IdentitySwaps::frame(std::span<Contact> contacts)
{
    const double close = closeDistance * closeDistance;
    const auto find = [&contacts](int id) {
        return std::find_if(contacts.begin(), contacts.end(), [id](const Contact &c) { return c.id == id; });
    };

    // Follow the encounters there are.
    for (auto encounter = m_encounters.begin(); encounter != m_encounters.end();) {
        const auto a = find(encounter->sides[0].id);
        const auto b = find(encounter->sides[1].id);
        if (a == contacts.end() || b == contacts.end()) {
            encounter = m_encounters.erase(encounter);
            continue;
        }
        const double d = squared(a->at, b->at);
        if (encounter->decided) {
            // Apart again: the next approach is a new encounter.
            encounter = d > close ? m_encounters.erase(encounter) : encounter + 1;
            continue;
        }
        if (d < encounter->closest) {
            encounter->closest = d;
            startSide(encounter->sides[0], *a);
            startSide(encounter->sides[1], *b);
            ++encounter;
            continue;
        }
        for (std::size_t i = 0; i < 2; ++i) {
            const Contact &contact = i == 0 ? *a : *b;
            Side &side = encounter->sides[i];
            if (contact.reported && side.afterCount < headingReports)
                side.after[side.afterCount++] = contact.at;
        }
        const Side &s0 = encounter->sides[0];
        const Side &s1 = encounter->sides[1];
        if (s0.afterCount == headingReports && s1.afterCount == headingReports) {
            encounter->decided = true;
            // Only touches that were heading somewhere can be said to have swapped.
            constexpr double still = TouchMotion::minStep * TouchMotion::minStep;
            const Position zero{};
            const bool heading = squared(zero, s0.velocity) >= still || squared(zero, s1.velocity) >= still;
            const double own = offHeading(s0, s0) + offHeading(s1, s1);
            const double other = offHeading(s0, s1) + offHeading(s1, s0);
            if (heading && other <= swapShare * own)
                ++m_swaps;
        }
        ++encounter;
    }

    // New encounters: pairs that came close, each with the reports before it needs. Sorted across, only
    // neighbours across are near enough to look at, however many touches are down; a hand's few are
    // quicker all against all.
    constexpr std::size_t fewContacts = 16;
    if (contacts.size() > fewContacts)
        std::sort(contacts.begin(), contacts.end(),
                  [](const Contact &a, const Contact &b) { return a.at.x < b.at.x; });
    const bool sorted = contacts.size() > fewContacts;
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        const Contact &a = contacts[i];
        for (std::size_t j = i + 1; j < contacts.size() && (!sorted || contacts[j].at.x - a.at.x <= closeDistance);
             ++j) {
            const Contact &b = contacts[j];
            const double d = squared(a.at, b.at);
            if (d > close || a.motion->reports() <= headingReports || b.motion->reports() <= headingReports)
                continue;
            const bool known = std::any_of(m_encounters.begin(), m_encounters.end(), [&a, &b](const Encounter &e) {
                return (e.sides[0].id == a.id && e.sides[1].id == b.id) ||
                       (e.sides[0].id == b.id && e.sides[1].id == a.id);
            });
            if (known || m_encounters.size() >= maxEncounters)
                continue;
            Encounter encounter;
            encounter.closest = d;
            startSide(encounter.sides[0], a);
            startSide(encounter.sides[1], b);
            m_encounters.push_back(encounter);
        }
    }
}

void IdentitySwaps::touchUp(int id)
{
    std::erase_if(m_encounters, [id](const Encounter &e) { return e.sides[0].id == id || e.sides[1].id == id; });
}
