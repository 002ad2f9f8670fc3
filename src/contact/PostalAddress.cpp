/*
 * Splits and joins the stored ';'-separated address, always padding or cutting it to seven parts
 * so that each index keeps its ADR meaning.
 */
#include "contact/PostalAddress.h"

#include "common/TextUtil.h"

QStringList splitAddress(const QString &value)
{
    QStringList parts = value.split(QLatin1Char(';'));
    if (parts.size() > kAddressPartCount)
        parts.erase(parts.begin() + kAddressPartCount, parts.end());
    // An empty value gives seven empty parts.
    while (parts.size() < kAddressPartCount)
        parts.append(QString());
    return parts;
}

QString joinAddress(const QStringList &parts)
{
    QStringList seven = parts.mid(0, kAddressPartCount);
    while (seven.size() < kAddressPartCount)
        seven.append(QString());
    return seven.join(QLatin1Char(';'));
}

QString addressOneLine(const QString &value)
{
    return trimControlChars(replaceSemicolons(value));
}
