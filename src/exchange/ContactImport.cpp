#include "exchange/ContactImport.h"

#include "common/HugePages.h"
#include "text/TextFile.h"
#include "vcard/VCardFile.h"
#include "vcard/VCardLexer.h"

#include <QFileInfo>

ImportFileOutcome appendVCardFile(const QString &fileName, TextLines *importLines, VCardParseOptions *options)
{
    ImportFileOutcome outcome;
    if (!QFileInfo(fileName).isFile()) {
        outcome.missing = true;
        return outcome;
    }
    outcome.empty = FileSizeByName(fileName) == 0;
    QString text;
    TextEncoding used = TextEncoding::Utf8;
    if (!ReadVCardFileText(fileName, &text, &outcome.error, &used)) {
        // Nothing of a file that cannot be read is added.
        outcome.failed = true;
        return outcome;
    }
    const qsizetype first = importLines->size();
    importLines->appendText(text);
    if (used == TextEncoding::Ansi && importLines->size() > first)
        options->ansiRanges.append(VCardLineRange{first, importLines->size() - first});
    importLines->appendEmptyLine();
    return outcome;
}

QVector<ContactValues> convertVCardLines(const TextLines &lines, const VCardParseOptions &options)
{
    // Room for every card up front: regrowing a vector of this size copies it and
    // touches fresh pages each time, which costs more than one look at every line.
    qsizetype begins = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = lines.at(i);
        if (!line.isEmpty() && (line.front() == u'B' || line.front() == u'b') && IsVCardBeginLine(line))
            ++begins;
    }
    QVector<ContactValues> contacts;
    contacts.reserve(begins);
    adviseHugePages(contacts.data(), contacts.capacity() * qsizetype(sizeof(ContactValues)));
    ReadVCardCards(lines, options,
                   [&contacts](VCardCard &&card) { contacts.append(VCardCardToValues(std::move(card))); });
    return contacts;
}
