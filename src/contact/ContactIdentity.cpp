#include "contact/ContactIdentity.h"

#include "contact/ContactCard.h"

#include <QCryptographicHash>
#include <QUuid>

QString newContactUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString contentContactUid(const ContactValues &values)
{
    // A name-based UUID (version 5) in a namespace of our own, so that the derived
    // UIDs look like any other and cannot collide with another program's.
    static const QUuid kNamespace(QStringLiteral("{6c1d2f1e-8a3b-5e47-9c55-2b1f0d6a7e93}"));
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int i = 0; i < kStoredInfoTypeCount; ++i) {
        const InfoType t = infoTypeAt(i);
        if (t == InfoType::Uid || t == InfoType::Revision)
            continue;
        // The card's properties behind the fields are the fields again; what it keeps
        // beyond them counts once.
        hash.addData(t == InfoType::Card ? joinExtraProperties(keptProperties(values[t])).toUtf8()
                                         : values[t].toUtf8());
        hash.addData(QByteArrayView("\x1f", 1)); // keeps "ab"+"c" apart from "a"+"bc"
    }
    return QUuid::createUuidV5(kNamespace, hash.result()).toString(QUuid::WithoutBraces);
}

QString revisionStamp(const QDateTime &when)
{
    return when.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}
