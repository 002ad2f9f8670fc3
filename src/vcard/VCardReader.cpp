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

// Whether any property names its charset: such a file keeps the old reading (Windows-1252
// for the rest, each declared value re-read in its charset), which a guessed code page
// would break, since the declared values are re-read from the Windows-1252 text.
bool declaresCharset(const QByteArray &bytes)
{
    return bytes.indexOf("CHARSET=") >= 0 || bytes.indexOf("charset=") >= 0 ||
           QByteArrayView(bytes).toByteArray().toUpper().indexOf("CHARSET=") >= 0;
}

// Whether the line declares a charset other than UTF-8 for its property.
bool lineDeclaresCharset(QByteArrayView line)
{
    const QByteArray upper = line.toByteArray().toUpper();
    const qsizetype at = upper.indexOf("CHARSET=");
    return at >= 0 && !upper.sliced(at + 8).startsWith("UTF-8") &&
           !upper.sliced(at + 8).startsWith("\"UTF-8");
}

// One physical line of bytes: [begin, end) without its terminator, which runs to `next`.
struct ByteLine {
    qsizetype begin, end, next;
};

QList<ByteLine> splitByteLines(const QByteArray &bytes)
{
    QList<ByteLine> out;
    const char *s = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype b = 0;
    while (b < n) {
        qsizetype e = b;
        while (e < n && s[e] != '\r' && s[e] != '\n')
            ++e;
        qsizetype next = e;
        if (next < n)
            next += (s[next] == '\r' && next + 1 < n && s[next + 1] == '\n') ? 2 : 1;
        out.append(ByteLine{b, e, next});
        b = next;
    }
    return out;
}

bool isAsciiBytes(QByteArrayView v)
{
    for (const char c : v)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

// The input so far: the lines of every file read, and which of them were read as ANSI.
struct VCardInput {
    TextLines lines;
    VCardCardOptions options;
    QStringList warnings;
    QList<VCardRecodedLines> recoded;

    void markAnsi(qsizetype first)
    {
        if (lines.size() <= first)
            return;
        if (!options.ansiRanges.isEmpty()) {
            VCardLineRange &last = options.ansiRanges.last();
            if (last.first + last.count == first) {
                last.count += lines.size() - first;
                return;
            }
        }
        options.ansiRanges.append(VCardLineRange{first, lines.size() - first});
    }

    // A file that is UTF-8 but for a few lines: those lines alone are read in a code page,
    // so that one stray byte does not garble every accent of the file. True when the
    // file is such a one and its lines were appended.
    bool appendMostlyUtf8(const QByteArray &bytes, const QString &fileName)
    {
        const QList<ByteLine> byteLines = splitByteLines(bytes);
        qsizetype goodLines = 0;
        QList<qsizetype> bad;
        QByteArray badBytes;
        for (qsizetype k = 0; k < byteLines.size(); ++k) {
            const QByteArrayView line(bytes.constData() + byteLines[k].begin,
                                      byteLines[k].end - byteLines[k].begin);
            if (isAsciiBytes(line))
                continue;
            if (isValidUtf8(line)) {
                ++goodLines;
            } else {
                bad.append(k);
                badBytes += line;
                badBytes += '\n';
            }
        }
        // Text that an 8-bit code page wrote hardly ever forms valid UTF-8 sequences: a file
        // holding more UTF-8 lines than broken ones was written as UTF-8.
        // A NUL byte makes it no text at all, which the plain reading reports.
        if (bad.isEmpty() || goodLines < bad.size() || bytes.contains('\0'))
            return false;
        const QByteArray codePage =
            declaresCharset(bytes) ? QByteArray("WINDOWS-1252") : detectLegacyCodePage(badBytes);
        const bool ansi = codePage == "WINDOWS-1252";
        qsizetype from = 0;
        auto appendUtf8Run = [&](qsizetype end) {
            if (end > from)
                lines.appendText(QString::fromUtf8(bytes.constData() + from, end - from));
        };
        VCardRecodedLines note{fileName, {}, QString::fromLatin1(codePage)};
        for (const qsizetype k : bad) {
            const ByteLine &l = byteLines[k];
            appendUtf8Run(l.begin);
            const qsizetype first = lines.size();
            lines.appendText(decodeLegacyCodePage(bytes.mid(l.begin, l.next - l.begin), codePage));
            if (ansi)
                markAnsi(first);
            // A line that names its own charset is re-read in it: nothing to warn about.
            if (!ansi ||
                !lineDeclaresCharset(QByteArrayView(bytes).sliced(l.begin, l.end - l.begin)))
                note.lines.append(k + 1);
            from = l.next;
        }
        appendUtf8Run(bytes.size());
        if (!note.lines.isEmpty())
            recoded.append(std::move(note));
        return true;
    }

    // Appends the lines of one file and one empty line; nothing of a file that
    // cannot be decoded is added.
    void append(const QByteArray &bytes, const QString &fileName,
                const QByteArray &encoding = QByteArray())
    {
        QString text, error;
        TextEncoding used = TextEncoding::Utf8;
        const TextEncoding detected = detectTextEncodingOfBytes(bytes);
        bool decoded = false;
        const bool marked = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
                            bytes.startsWith("\xFE\xFF");
        if (!encoding.isEmpty() && !marked) {
            decoded = decodeCharset(bytes, encoding, &text);
            if (!decoded)
                error = QStringLiteral("unknown encoding %1").arg(QString::fromLatin1(encoding));
        } else if (detected != TextEncoding::Ansi) {
            used = detected;
            decoded = decodeText(bytes, detected, &text, &error);
        } else if (decodeText(bytes, TextEncoding::Utf8, &text, &error)) {
            decoded = true;
        } else if (const QByteArray unfolded = unfoldBytes(bytes); isValidUtf8(unfolded)) {
            // Some writers fold inside a multi-byte character.
            decoded = decodeText(unfolded, TextEncoding::Utf8, &text, &error);
        } else if (appendMostlyUtf8(bytes, fileName)) {
            lines.appendEmptyLine();
            return;
        } else if (declaresCharset(bytes)) {
            used = TextEncoding::Ansi;
            decoded = decodeText(bytes, TextEncoding::Ansi, &text, &error);
        } else {
            text = decodeLegacyCodePage(bytes, detectLegacyCodePage(bytes));
            decoded = true;
        }
        if (!decoded || !isText(text, &error)) {
            warnings.append(error);
            return;
        }
        const qsizetype first = lines.size();
        lines.appendText(text);
        if (used == TextEncoding::Ansi)
            markAnsi(first);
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
        result.recoded = std::move(recoded);
        result.contacts.reserve(begins);
        adviseHugePages(result.contacts.data(),
                        result.contacts.capacity() * qsizetype(sizeof(ContactValues)));
        readVCardCards(lines, options, [&result](ContactValues &&card) {
            result.contacts.append(std::move(card));
        });
        return result;
    }
};

} // namespace

VCardReadResult readVCard(const QByteArray &bytes)
{
    VCardInput input;
    input.append(bytes, QString());
    return input.read();
}

bool isKnownEncoding(const QByteArray &encoding)
{
    QString ignored;
    return decodeCharset(QByteArray("a"), encoding, &ignored);
}

VCardReadResult readVCardFiles(const QStringList &paths, const QByteArray &encoding)
{
    VCardInput input;
    for (const QString &path : paths) {
        if (!isInputFile(path))
            continue;
        QByteArray bytes;
        QString error;
        if (!readWholeFile(path, &bytes, &error)) {
            input.warnings.append(error);
            continue;
        }
        input.append(bytes, path, encoding);
    }
    return input.read();
}
