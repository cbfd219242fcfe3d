// S-record text for test images.
#pragma once

#include <QByteArray>

#include <cstdint>

// One S1 record (16-bit address) with its checksum, ending in CR LF.
inline QByteArray S1Record(uint16_t address, const QByteArray& data) {
    QByteArray body;
    body.append(char(data.size() + 3));
    body.append(char(address >> 8));
    body.append(char(address & 0xFF));
    body.append(data);
    uint8_t sum = 0;
    for (char byte : body) sum = uint8_t(sum + uint8_t(byte));
    body.append(char(~sum));
    return "S1" + body.toHex().toUpper() + "\r\n";
}

inline QByteArray S9Record() { return "S9030000FC\r\n"; }
