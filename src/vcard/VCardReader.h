#pragma once
// The tolerant vCard reader: lines of one or more files into cards, and a card
// into the seventeen stored fields.
//
// Three layers: VCardLexer turns a card's lines into properties (folding,
// soft breaks); this file decodes each property's value (quoted-printable,
// charset, escapes) and hands it to the handler of its name; VCardCardToValues
// maps a finished card to the contact's fields.
#include "contact/InfoType.h"
#include "text/TextFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// One card as read. `photo` is already in the stored form (base64 in lines of
// 76 characters, see photoValueFromBytes); phones are in their slots (1 cell,
// 2 home, 3 work).
struct VCardCard {
    QString formattedName, givenName, middleName, familyName, address, birthday, organization, phone1,
        phone2, phone3, email1, email2, email3, email4, email5, url, note, photo;
    bool operator==(const VCardCard &) const = default;
};

// Lines [first, first + count) of the input that were read as "ANSI"
// (Windows-1252) because their file was not valid UTF-8. A property there that
// declares a CHARSET is re-read from its original bytes in that charset.
struct VCardLineRange {
    qsizetype first = 0;
    qsizetype count = 0;
};

struct VCardParseOptions {
    QChar listSeparator = u',';
    QList<VCardLineRange> ansiRanges; // sorted, not overlapping
};

// Parses every card of the lines (the lines of any number of files, each file
// followed by an empty line). Cards are returned in file order; a card is
// stored at its END line, at the next BEGIN line or at the end of the input,
// and only when it holds at least one value.
// Hands each card to `take` as soon as it is read (no list of all cards).
void ReadVCardCards(const TextLines &lines, const VCardParseOptions &options,
                    const std::function<void(VCardCard &&)> &take);
QVector<VCardCard> ParseVCardLines(const TextLines &lines, const VCardParseOptions &options);
QVector<VCardCard> ParseVCardLines(const QStringList &lines, const VCardParseOptions &options);
QVector<VCardCard> ParseVCardLines(const QStringList &lines, QChar listSeparator = u',');
// `linesWereAnsi`: all of `lines` come from one file read as Windows-1252.
QVector<VCardCard> ParseVCardLines(const QStringList &lines, QChar listSeparator, bool linesWereAnsi);

// Quoted-printable decoding of a declared QUOTED-PRINTABLE value: "=XX"
// escapes, "=" before a line break (soft break) removed, "=00" removed, a
// malformed "=" kept as it is. The bytes are read in `charset` (any name iconv
// knows); with none, UTF-8 or an unknown name, as UTF-8 when valid and as
// Windows-1252 otherwise. Decoded line breaks become CR LF when
// `keepLineBreaks`, otherwise one blank. `textWasAnsi`: the value's literal
// characters came from a Windows-1252 reading and stand for those bytes.
QString QuotedPrintableDecode(QStringView value, const QByteArray &charset = QByteArray(),
                              bool keepLineBreaks = false, bool textWasAnsi = false);

// The last clean-up of every stored value: trim characters of code 32 or
// less, drop leading "=", collapse runs of blanks to one.
QString CleanVCardValue(const QString &value);

// The stored birthday for a BDAY value: placeholder years (1604 or
// `omitYear`) and year-less forms become "--MM-DD"; a date-time keeps its date.
QString NormalizeVCardBirthday(const QString &value, const QString &omitYear = QString());

// The seventeen fields: FirstName is the given name, else the formatted name.
ContactValues VCardCardToValues(const VCardCard &card);
ContactValues VCardCardToValues(VCardCard &&card);

bool VCardCardIsEmpty(const VCardCard &card);
