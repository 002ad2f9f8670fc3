#pragma once
// Reading vCard files into contacts: the one entry point of the vCard import.
//
// Three layers below it: VCardLexer turns a card's lines into properties
// (folding, soft breaks); VCardValueDecoding decodes a property's value
// (quoted-printable, charset, escapes); VCardCard maps a card's properties to
// the seventeen fields.
#include "contact/InfoType.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QVector>

// What reading gave: the contacts of every card that holds a value, in file
// order, and why an input gave nothing (it could not be read or decoded; the
// other inputs still count).
// Lines of a UTF-8 file that held invalid bytes and were read in a legacy code
// page instead (1-based line numbers of the file; `fileName` is empty for bytes).
struct VCardRecodedLines {
    QString fileName;
    QList<qsizetype> lines;
    QString codePage;
};

struct VCardReadResult {
    QVector<ContactValues> contacts;
    QStringList warnings;
    // Read, but perhaps not as written: the user is told which lines.
    QList<VCardRecodedLines> recoded;
};

// Reads the cards of vCard bytes. The text is decoded as the byte-order mark
// or a UTF-7/UTF-16 pattern says; otherwise strict UTF-8; when the bytes are
// not valid UTF-8 but become so once every line break followed by a blank (a
// fold) is removed with that blank, the unfolded text (some writers fold inside
// a multi-byte character). A file with more valid UTF-8 lines than broken ones
// is UTF-8 with its broken lines read in a legacy code page (`recoded` names
// them). Any other file is 8-bit: read in the code page the detector names when
// no property declares a CHARSET; else as Windows-1252 ("ANSI"), and then a
// property that declares its own CHARSET is re-read from its bytes in that charset.
// Bytes that decode to text holding a NUL character are no vCard file: nothing
// is read from them and a warning says so.
[[nodiscard]] VCardReadResult readVCard(const QByteArray &bytes);

// The same over the files at `paths`, read as one input (each file followed by
// an empty line). A path that is no input file (checkInputFile) is skipped without
// a warning (the caller has said so already); "-" is standard input. A file that
// cannot be read or is no text adds nothing but a warning.
// `encoding` names the charset of every file (any name iconv knows), in place of
// the detection; then a byte-order mark still wins, and a property's own CHARSET
// still counts.
[[nodiscard]] VCardReadResult readVCardFiles(const QStringList &paths,
                                             const QByteArray &encoding = QByteArray());
// Whether iconv knows the charset name.
bool isKnownEncoding(const QByteArray &encoding);
