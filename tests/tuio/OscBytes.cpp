/*
 * Builds OSC bytes by hand: NUL-terminated strings padded to four-byte boundaries, big-endian
 * 32-bit integers, and bundles whose elements each follow their byte count.
 */
#include "OscBytes.h"

#include <QtEndian>

namespace OscBytes {

namespace {

constexpr qsizetype alignmentBytes = 4;
constexpr std::uint32_t immediateTimeTagLow = 1;

} // namespace

QByteArray string(const QByteArray &text)
{
    QByteArray bytes = text;
    bytes.append('\0');
    while (bytes.size() % alignmentBytes != 0)
        bytes.append('\0');
    return bytes;
}

QByteArray int32(std::uint32_t value)
{
    QByteArray bytes(sizeof(value), '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray bundle(const QList<QByteArray> &elements)
{
    // The time tag is two int32 words, 0 then 1, which OSC reads as "immediately".
    QByteArray bytes = string("#bundle") + int32(0) + int32(immediateTimeTagLow);
    for (const QByteArray &element : elements)
        bytes += int32(static_cast<std::uint32_t>(element.size())) + element;
    return bytes;
}

} // namespace OscBytes
