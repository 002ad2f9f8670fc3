#pragma once
// Quoted-printable encoding of text values as the vCard writer puts them in a file.
#include <QByteArrayView>
#include <QString>

// Encodes the UTF-8 bytes of str line by line (lines end at CR LF, CR or LF):
// printable ASCII stays except "=" and a "." that opens an output line, a tab or
// space stays unless it ends its line, everything else becomes "=XX". A soft
// break "=" CR LF follows whenever an output line reaches 70 characters, even
// after the last byte of a line. Lines are joined by CR LF and the whole result
// is trimmed of leading and trailing characters of code 32 or less.
QString encodeQuotedPrintable(const QString &str);

// The same encoding applied to str as one single line: CR and LF are encoded as
// "=0D" and "=0A", so a value with line breaks becomes one property line that
// readers decode back to its line breaks.
QString encodeQuotedPrintableOneLine(const QString &str);

// Both encodings above, of UTF-8 bytes, written as ASCII at out (oneLine chooses
// encodeQuotedPrintableOneLine's); returns the end. The writers put it straight into a
// file; out must have quotedPrintableRoom(utf8.size()) bytes of space.
char *encodeQuotedPrintableInto(char *out, QByteArrayView utf8, bool oneLine);
qsizetype quotedPrintableRoom(qsizetype utf8Size);
