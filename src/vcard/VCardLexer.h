#pragma once
// The lexical layer of vCard reading: one card's lines into properties
// (folding, quoted-printable soft breaks, 2.1 base64 continuation lines).
#include <QString>
#include <QStringList>
#include <QVector>

// One property as written, before any decoding of its value.
struct VCardProperty {
    QString name;    // upper-case, `group.` prefix removed ("EMAIL")
    QString params;  // the text between the name and the value's ":", without the first ";"
    QString value;   // raw value: folded lines joined, soft breaks removed, not yet decoded
    qsizetype line = 0; // index of the property's first line in the input
    bool quotedPrintable = false; // the header declares QUOTED-PRINTABLE
};

// The boundary lines of a card, compared without blanks or tabs around them
// and without regard to letter case.
bool IsVCardBeginLine(QStringView line);
bool IsVCardEndLine(QStringView line);

// True when the card lines[begin, end) hold "VERSION:2.1" (anywhere in the
// card); a card without a VERSION line counts as 3.0.
bool VCardRangeIs21(const QStringList &lines, qsizetype begin, qsizetype end);

// Splits the card lines[begin, end) into its properties, in file order. The
// properties may share the text of `lines`: keep the lines while using them.
// Lines without a ":" and lines beginning with a blank that no property
// takes in are skipped.
void LexVCardProperties(const QStringList &lines, qsizetype begin, qsizetype end, bool is21,
                        QVector<VCardProperty> *properties);

// Parameters of a property header.
struct VCardParams {
    QByteArray charset;      // CHARSET=..., without quotes; empty when absent
    QStringList types;       // TYPE values and bare 2.1 parameters, upper-case
    QString valueKind;       // VALUE=..., upper-case
    QString omitYear;        // X-APPLE-OMIT-YEAR=...
    bool base64 = false;     // ENCODING=B / BASE64 or a bare BASE64
};
// Without `withTypes` the TYPE values are skipped (only telephone numbers use them).
VCardParams ParseVCardParams(QStringView params, bool withTypes = true);
