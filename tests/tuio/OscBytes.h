#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

// Raw OSC bytes, for datagrams that no encoder would produce.
namespace OscBytes {

// The text with its NUL, padded with NULs to a multiple of four.
QByteArray string(const QByteArray &text);
QByteArray int32(std::uint32_t value); // big-endian
// "#bundle", an immediate time tag, then each element behind its size.
QByteArray bundle(const QList<QByteArray> &elements);

} // namespace OscBytes
