#include "db/PasswordScrambler.h"

namespace {

// The running key advances with the scrambled byte in both directions, so each side can follow it.
QByteArray Run(
    const QByteArray& Text, std::uint32_t Key, std::uint32_t Multiplier, std::uint32_t Addend, bool Scramble)
{
    QByteArray result(Text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const auto in = static_cast<std::uint8_t>(Text[i]);
        const auto out = static_cast<std::uint8_t>(in ^ static_cast<std::uint8_t>(Key >> 8));
        result[i] = static_cast<char>(out);
        const std::uint32_t c = Scramble ? out : in;
        Key = (Key + c) * Multiplier + Addend; // unsigned: wraps modulo 2^32
    }
    return result;
}

} // namespace

QByteArray ScramblePassword(
    const QByteArray& Text, std::uint32_t StartKey, std::uint32_t Multiplier, std::uint32_t Addend)
{
    return Run(Text, StartKey, Multiplier, Addend, true);
}

QByteArray UnscramblePassword(
    const QByteArray& Text, std::uint32_t StartKey, std::uint32_t Multiplier, std::uint32_t Addend)
{
    return Run(Text, StartKey, Multiplier, Addend, false);
}
