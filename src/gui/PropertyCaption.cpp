#include "gui/PropertyCaption.h"

#include "common/TextNoop.h"
#include "i18n/Translator.h"

namespace
{

// The type words of a kept property ("fax", "work") that are shown translated; others
// stand as the card wrote them.
const char *const kTypeWords[] = {TEXT_NOOP("home"), TEXT_NOOP("work"),  TEXT_NOOP("cell"),
                                  TEXT_NOOP("fax"),  TEXT_NOOP("pager"), TEXT_NOOP("other")};

QString typeWord(const QString &type)
{
    for (const char *word : kTypeWords) {
        if (type.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return translateText(QString::fromLatin1(word));
    }
    return type;
}

} // namespace

QString moreCaption(const ExtraPropertyView &view)
{
    QString caption = translateText(view.label);
    QStringList qualifiers;
    if (!view.customLabel.isEmpty()) {
        qualifiers.append(view.customLabel);
    } else {
        for (const QString &type : view.types)
            qualifiers.append(typeWord(type));
    }
    if (!qualifiers.isEmpty())
        caption += QLatin1String(" (") + qualifiers.join(QLatin1String(", ")) + QLatin1Char(')');
    return caption;
}
