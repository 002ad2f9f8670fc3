#include "exchange/ContactImport.h"

#include "vcard/TextFile.h"
#include "vcard/VCardFile.h"

#include <QFileInfo>

ImportFileOutcome VCFEkle(const QString &inputfile, QStringList *importLines,
                          VCardParseOptions *options)
{
    ImportFileOutcome outcome;
    if (!QFileInfo(inputfile).isFile()) {
        outcome.missing = true;
        return outcome;
    }
    outcome.empty = FileSizeByName(inputfile) == 0;
    QStringList lines;
    TextEncoding used = TextEncoding::Utf8;
    if (!ReadVCardFileLines(inputfile, &lines, &outcome.error, &used)) {
        // Nothing of a file that cannot be read is added.
        outcome.failed = true;
        return outcome;
    }
    if (used == TextEncoding::Ansi && !lines.isEmpty())
        options->ansiRanges.append(VCardLineRange{importLines->size(), lines.size()});
    importLines->append(lines);
    importLines->append(QString());
    return outcome;
}

QVector<ContactValues> ConvertVCardLines(const QStringList &lines, const VCardParseOptions &options)
{
    const QVector<VCardCard> cards = ParseVCardLines(lines, options);
    QVector<ContactValues> contacts;
    contacts.reserve(cards.size());
    for (const VCardCard &card : cards) {
        if (!VCardCardIsEmpty(card))
            contacts.append(VCardCardToValues(card));
    }
    return contacts;
}
