// The keyed scrambler that keeps a stored password from being read at a glance in the server list. It
// hides, it does not protect: anyone with the program can undo it.
#pragma once
#include <QByteArray>
#include <cstdint>

// The constants that every stored password of the server list is scrambled with.
constexpr std::uint32_t PasswordStartKey = 0x6D2B79F5u;
constexpr std::uint32_t PasswordMultiplier = 0x2C1B3C6Du;
constexpr std::uint32_t PasswordAddend = 0x297A2D39u;

// Both give a byte string of the input's length; unscrambling with the same constants undoes scrambling.
QByteArray ScramblePassword(
    const QByteArray& Text, std::uint32_t StartKey, std::uint32_t Multiplier, std::uint32_t Addend);
QByteArray UnscramblePassword(
    const QByteArray& Text, std::uint32_t StartKey, std::uint32_t Multiplier, std::uint32_t Addend);
