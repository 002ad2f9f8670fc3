#pragma once
// The lexical layer of vCard reading: one card's lines into properties
// (folding, quoted-printable soft breaks, 2.1 base64 continuation lines).
#include "common/TextUtil.h"
#include "text/TextFile.h"

#include <QLatin1StringView>
#include <QStringView>
#include <string>

// One property as written, before any decoding of its value. The views point
// into the lines or into the lexer's buffers: they hold until the lexer's next step.
struct VCardProperty {
    QStringView name;   // `group.` prefix removed, letter case as written ("EMAIL", "email")
    QStringView group;  // "item1" of "item1.EMAIL"; empty when none
    QStringView params; // the text between the name and the value's ":", without the first ";"
    QStringView value;  // raw value: folded lines joined, soft breaks removed, not yet decoded
    qsizetype line = 0; // index of the property's first line in the input
    bool quotedPrintable = false; // the header declares QUOTED-PRINTABLE
    bool paramsInLines = false;   // `params` points into the lines (valid as long as they are)
};

// Index of the first `c` in `text`, or -1 (without the library's general search set-up).
inline qsizetype indexOfChar(QStringView text, char16_t c)
{
    const qsizetype i =
        findFirstOf(reinterpret_cast<const char16_t *>(text.data()), 0, text.size(), c, c, c);
    return i < text.size() ? i : -1;
}

// The boundary lines of a card, compared without blanks or tabs around them
// and without regard to letter case.
bool isVCardBeginLine(QStringView line);
bool isVCardEndLine(QStringView line);

// True when the card lines[begin, end) hold "VERSION:2.1" (anywhere in the
// card); a card without a VERSION line counts as 3.0.
bool isVCard21Range(const TextLines &lines, qsizetype begin, qsizetype end);

// Splits the card lines[begin, end) into its properties, in file order. Lines
// without a ":" and lines beginning with a blank that no property takes in
// are skipped. One lexer serves any number of cards (its buffers are reused).
class VCardPropertyLexer
{
public:
    void start(const TextLines &lines, qsizetype begin, qsizetype end, bool is21);
    // The next property, false after the last.
    bool next(VCardProperty *p);

private:
    void readHead(QStringView head, VCardProperty *p);
    qsizetype readValue(QStringView value, qsizetype j, VCardProperty *p);

    const TextLines *m_lines = nullptr;
    qsizetype m_next = 0;
    qsizetype m_end = 0;
    bool m_is21 = false;
    std::u16string m_header;  // a header folded over several lines
    std::u16string m_value;   // a value folded or continued over several lines
    QStringView m_lastParams; // the parameters last searched for QUOTED-PRINTABLE
    bool m_lastParamsInLines = false;
    bool m_lastParamsQuoted = false;
};

// Parameters of a property header, as views into it.
struct VCardParams {
    QStringView charset;   // CHARSET=..., without quotes; empty when absent
    QStringView valueKind; // VALUE=...
    QStringView omitYear;  // X-APPLE-OMIT-YEAR=...
    bool base64 = false;   // ENCODING=B / BASE64 or a bare BASE64
    // TYPE values and bare 2.1 parameters that telephone numbers use.
    bool cell = false, home = false, work = false, faxOrPager = false;
    bool pref = false; // TYPE=pref, a bare PREF (2.1) or PREF=n (4.0)
};
// Without `withTypes` the TYPE values are skipped (only telephone numbers and
// addresses use them).
VCardParams parseVCardParams(QStringView params, bool withTypes = true);
