#pragma once
// What a contact keeps of its card beyond the seventeen fields: the card's other
// properties, stored as one text (InfoType::Extra) of vCard 4.0-style lines, one
// property per line: "[group.]NAME[;PARAM=value…]:value". Values keep the escapes
// of vCard 3.0/4.0 text ("\n", "\,", "\;", "\\"), so a line never breaks; binary
// values are data: URIs. Quoted-printable and charsets are decoded before a line
// is kept, and 2.1's bare parameters are written as TYPE= ones.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

struct ExtraProperty {
    QString group;  // "item1" of "item1.X-ABLabel"; empty when none
    QString name;   // as the card wrote it ("TITLE", "X-ABLabel")
    QString params; // "TYPE=fax,work": what stood between the name and the ":"
    QString value;  // raw, escaped, one line
    bool operator==(const ExtraProperty &) const = default;

    bool isNamed(QLatin1StringView upperName) const;
    // The values of the TYPE parameters, lower case ("fax", "work"), in order.
    QStringList types() const;
    // Whether a TYPE parameter (or a bare 2.1 one) names `type`, in any case.
    bool hasType(QLatin1StringView type) const;
    // The value of the first parameter named `key` (any case), its quotes removed;
    // empty when there is none.
    QStringView parameter(QLatin1StringView key) const;
    // One kept line, as stored.
    QString line() const;
    void appendLine(QString &out) const;
};

// A property's name as written; the common ones in capitals share one string rather
// than each card holding its own copy.
QString propertyName(QStringView name);

// One kept line; false when it holds no ":" after a name.
bool parseExtraProperty(QStringView line, ExtraProperty *property);
QList<ExtraProperty> parseExtraProperties(const QString &stored);
QString joinExtraProperties(const QList<ExtraProperty> &properties);

// The value as text for a person: escapes undone, the parts of a structured value
// (ADR, N) joined by ", ", a binary value named rather than shown.
QString extraPropertyDisplayValue(const ExtraProperty &property);

// How the details panel and `show` name a kept property: an English label
// ("Title", "Phone") for translation, the type words to add ("fax", "work"), and
// the text shown. Apple's "itemN.X-ABLabel" lines give the label of their group's
// property and are not shown themselves (`hidden`). The name parts of an "N" line
// (prefix, suffix) come as separate entries.
struct ExtraPropertyView {
    QString label;       // English, for translateText; the property name when unknown
    QString customLabel; // Apple's label of the group, shown as it stands
    QStringList types;
    QString value;
};
QList<ExtraPropertyView> extraPropertyViews(const QList<ExtraProperty> &properties);
// The text of an Apple label ("X-ABLabel"): its standard ones ("_$!<HomePage>!$_") as
// words ("Home Page"), its own as written.
QString appleLabelText(const QString &value);

// Splits parameters ("TYPE=work;LABEL=\"a;b\"") at the ";" outside quotes.
QStringList splitExtraParams(const QString &params);
// Splits a value at the separators no backslash escapes (";" of ADR and N).
QStringList splitEscapedValue(const QString &value, QChar separator);
// The same as views into `value`.
QVarLengthArray<QStringView, 8> splitEscapedViews(QStringView value, QChar separator);
// Undoes the escapes of 3.0/4.0 text: "\n" and "\N" line breaks (as `lineBreak`), "\,",
// "\;" (kept as it is with `keepEscapedSemicolons`, as 2.1 writes it), "\\", and the
// "\:" and "\\"" some writers use; any other backslash stays.
QString unescapeExtraValue(QStringView value, QStringView lineBreak = u"\n",
                           bool keepEscapedSemicolons = false);
// The escaped form of a text: backslash, comma and semicolon escaped, line breaks as "\n".
QString escapeExtraValue(QStringView text);
