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
    return contentContactUid(values, parseCard(values[InfoType::Card]));
}

QString contentContactUid(const ContactValues &values, const CardProperties &card)
{
    // A name-based UUID (version 5) in a namespace of our own, so that the derived
    // UIDs look like any other and cannot collide with another program's.
    static const QUuid kNamespace(QStringLiteral("{6c1d2f1e-8a3b-5e47-9c55-2b1f0d6a7e93}"));
    // Every value followed by a unit separator (keeps "ab"+"c" apart from "a"+"bc"),
    // hashed as UTF-8.
    qsizetype size = values[InfoType::Card].size() + kStoredInfoTypeCount;
    for (int i = 0; i < kStoredInfoTypeCount; ++i)
        size += values.values[i].size();
    QString text;
    text.reserve(size);
    for (int i = 0; i < kStoredInfoTypeCount; ++i) {
        const InfoType t = infoTypeAt(i);
        if (t == InfoType::Uid || t == InfoType::Revision)
            continue;
        if (t != InfoType::Card) {
            text += values[t];
        } else {
            // The card's properties behind the fields are the fields again; what it
            // keeps beyond them counts once, its lines joined by "\n".
            bool first = true;
            for (const CardProperty &c : card) {
                if (!isKeptBeyondFields(c))
                    continue;
                if (!first)
                    text += u'\n';
                first = false;
                c.property.appendLine(text);
            }
        }
        text += u'\x1f';
    }
    const QByteArray hash = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
    return QUuid::createUuidV5(kNamespace, hash).toString(QUuid::WithoutBraces);
}

QString revisionStamp(const QDateTime &when)
{
    return when.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}
