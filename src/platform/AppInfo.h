#pragma once
// Identity of the program, fixed at build time.
#include <QString>

inline QString companyName()
{
    return QStringLiteral("KESTRIN");
}
inline QString productName()
{
    return QStringLiteral("Pennacard");
}
// Major and minor number of the version, as "%d.%d".
QString versionText();
