// S-record text for test images, as Qt byte arrays.
#pragma once

#include "SRecordLine.h"

#include <QByteArray>

#include <cstdint>

// One S1 record (16-bit address) with its checksum, ending in CR LF.
inline QByteArray S1Record(uint16_t address, const QByteArray& data) {
    const std::vector<uint8_t> bytes(data.begin(), data.end());
    return QByteArray::fromStdString(zantor::test::SRecordLine('1', address, bytes)) + "\r\n";
}

inline QByteArray S9Record() { return "S9030000FC\r\n"; }
