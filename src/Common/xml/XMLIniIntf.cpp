/*
 * Puts a failing status into EIniStatus's message as eight uppercase hex digits, such as 8000FFFF.
 */
#include "Common/xml/XMLIniIntf.h"

EIniStatus::EIniStatus(TIniStatus Code)
    : Exception(QStringLiteral("Settings store operation failed (code 0x%1)")
                    .arg(QString::number(Code, 16).toUpper().rightJustified(8, QLatin1Char('0'))))
    , FErrorCode(Code)
{
}
