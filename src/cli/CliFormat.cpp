// What the commands print: names, JSON, cells.
#include "Cli.h"

QString listName(const ContactValues &v)
{
    return displayName(v);
}

VCardVersion vcardVersionNamed(const QString &version)
{
    return version == QLatin1String("2.1")   ? VCardVersion::V21
           : version == QLatin1String("3.0") ? VCardVersion::V30
                                             : VCardVersion::V40;
}

// One contact for scripts: the stored fields under their own names (the photo as one
// line of base64), the age when the birthday gives one, and the rest of the card.
QJsonObject contactJson(qint64 bookId, qint64 contactNo, const ContactValues &v,
                        const QString &name, bool withPhoto)
{
    QJsonObject o;
    o.insert(QStringLiteral("BookId"), bookId);
    o.insert(QStringLiteral("ContactNo"), contactNo);
    o.insert(QStringLiteral("Name"), name);
    for (int i = 0; i < kInfoTypeCount; ++i) {
        const InfoType t = infoTypeAt(i);
        QString value = v[t];
        if (t == InfoType::Photo) {
            if (!withPhoto)
                continue;
            value.remove(u'\r').remove(u'\n');
        }
        o.insert(infoTypeName(t), value);
    }
    BirthdayContext ctx{QDateTime::currentDateTime(), shortDateFormat()};
    if (const auto age = ageFor(v[InfoType::Birthday], ctx))
        o.insert(QStringLiteral("Age"), *age);
    o.insert(QStringLiteral("UID"), v[InfoType::Uid]);
    o.insert(QStringLiteral("REV"), v[InfoType::Revision]);
    QJsonArray properties;
    for (const ExtraProperty &p : propertiesBeyondFields(v[InfoType::Card])) {
        QJsonObject property;
        property.insert(QStringLiteral("group"), p.group);
        property.insert(QStringLiteral("name"), p.name);
        property.insert(QStringLiteral("parameters"), p.params);
        property.insert(QStringLiteral("value"), extraPropertyDisplayValue(p));
        properties.append(property);
    }
    o.insert(QStringLiteral("Properties"), properties);
    return o;
}

// A value in one cell of a tab-separated line: a tab or a line break in a name would
// make another cell or another line of it. The stored value stays as it is.
QString oneCell(QString value)
{
    value.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
    return value;
}
