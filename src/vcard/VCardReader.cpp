#include "vcard/VCardReader.h"

#include "common/HugePages.h"
#include "text/Charset.h"
#include "text/TextFile.h"
#include "vcard/VCardCard.h"
#include "vcard/VCardLexer.h"

namespace
{

// Removes every line break that is followed by a blank, with that blank.
QByteArray unfoldBytes(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    const char *s = bytes.constData();
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = s[i];
        if (c == '\r' || c == '\n') {
            qsizetype k = i + 1;
            if (c == '\r' && k < n && s[k] == '\n')
                ++k;
            if (k < n && (s[k] == ' ' || s[k] == '\t')) {
                i = k;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool decodeVCardText(const QByteArray &bytes, QString *text, QString *error, TextEncoding *used)
{
    const TextEncoding detected = detectTextEncodingOfBytes(bytes);
    if (detected != TextEncoding::Ansi) {
        *used = detected;
        return decodeText(bytes, detected, text, error);
    }
    QString ignored;
    if (decodeText(bytes, TextEncoding::Utf8, text, &ignored)) {
        *used = TextEncoding::Utf8;
        return true;
    }
    const QByteArray unfolded = unfoldBytes(bytes);
    if (isValidUtf8(unfolded)) {
        *used = TextEncoding::Utf8;
        return decodeText(unfolded, TextEncoding::Utf8, text, error);
    }
    *used = TextEncoding::Ansi;
    return decodeText(bytes, TextEncoding::Ansi, text, error);
}

// The input so far: the lines of every file read, and which of them were read as ANSI.
struct Input {
    TextLines lines;
    VCardCardOptions options;
    QStringList warnings;

    // Appends the lines of one file and one empty line; nothing of a file that
    // cannot be decoded is added.
    void append(const QByteArray &bytes)
    {
        QString text, error;
        TextEncoding used = TextEncoding::Utf8;
        if (!decodeVCardText(bytes, &text, &error, &used) || !isText(text, &error)) {
            warnings.append(error);
            return;
        }
        const qsizetype first = lines.size();
        lines.appendText(text);
        if (used == TextEncoding::Ansi && lines.size() > first)
            options.ansiRanges.append(VCardLineRange{first, lines.size() - first});
        lines.appendEmptyLine();
    }

    VCardReadResult read()
    {
        // Room for every card up front: regrowing a vector of this size copies it and
        // touches fresh pages each time, which costs more than one look at every line.
        qsizetype begins = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QStringView line = lines.at(i);
            if (!line.isEmpty() && (line.front() == u'B' || line.front() == u'b') &&
                isVCardBeginLine(line))
                ++begins;
        }
        VCardReadResult result;
        result.warnings = std::move(warnings);
        result.contacts.reserve(begins);
        adviseHugePages(result.contacts.data(),
                        result.contacts.capacity() * qsizetype(sizeof(ContactValues)));
        readVCardCards(lines, options,
                       [&result](VCardCard &&card) { result.contacts.append(card.takeValues()); });
        return result;
    }
};

} // namespace

VCardReadResult readVCard(const QByteArray &bytes, QChar listSeparator)
{
    Input input;
    input.options.listSeparator = listSeparator;
    input.append(bytes);
    return input.read();
}

VCardReadResult readVCardFiles(const QStringList &paths, QChar listSeparator)
{
    Input input;
    input.options.listSeparator = listSeparator;
    for (const QString &path : paths) {
        if (!isInputFile(path))
            continue;
        QByteArray bytes;
        QString error;
        if (!readWholeFile(path, &bytes, &error)) {
            input.warnings.append(error);
            continue;
        }
        input.append(bytes);
    }
    return input.read();
}
