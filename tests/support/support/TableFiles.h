#pragma once
// Propeller table files for the upload tests, made here with a CRC of the
// tests' own (CRC-16/MODBUS), so that the program's CRC is checked against
// an independent one. No dependency on the program's code: the wine tests
// use it too.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvik::test {

// CRC-16/MODBUS: start 0xFFFF, reflected polynomial 0xA001, no final xor.
inline std::uint16_t ModbusCrc(const std::uint8_t* data, std::size_t size) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u)
                                  : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// A 40-byte table of propeller `number`: the number (low byte first), 36
// characteristic bytes (`seed` + i, or `characteristic` when given), and
// the CRC of the first 38 bytes, low byte first.
inline std::vector<std::uint8_t> TableFile(std::uint16_t number, std::uint8_t seed = 0x10,
                                           const std::vector<std::uint8_t>& characteristic = {}) {
    std::vector<std::uint8_t> t{static_cast<std::uint8_t>(number & 0xFFu), static_cast<std::uint8_t>(number >> 8)};
    for (std::size_t i = 0; i < 36; ++i)
        t.push_back(characteristic.size() == 36 ? characteristic[i] : static_cast<std::uint8_t>(seed + i));
    const std::uint16_t crc = ModbusCrc(t.data(), t.size());
    t.push_back(static_cast<std::uint8_t>(crc & 0xFFu));
    t.push_back(static_cast<std::uint8_t>(crc >> 8));
    return t;
}

// The frame the unit should receive for `table` in slot position `position`.
inline std::vector<std::uint8_t> ExpectedFrame(const std::vector<std::uint8_t>& table, std::uint8_t position) {
    std::vector<std::uint8_t> f(41);
    f[0] = position;
    for (std::size_t i = 0; i < 38; ++i) f[1 + i] = table.at(i);
    const std::uint16_t crc = ModbusCrc(f.data(), 39);
    f[39] = static_cast<std::uint8_t>(crc & 0xFFu);
    f[40] = static_cast<std::uint8_t>(crc >> 8);
    return f;
}

}  // namespace orvik::test
