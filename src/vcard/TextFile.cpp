/*
 * Turns the bytes of a file into lines of text. LoadTextLines reads the whole file with
 * ReadWholeFile and passes the bytes to DecodeTextLines. That function lets a byte-order mark
 * override the caller's encoding, decodes with strict UTF-8, a hand-written UTF-16 loop, iconv for
 * UTF-7 or DecodeWindows1252, and then splits the text with AppendTextLines. DetectTextEncoding
 * reads only the first four bytes and leaves the guess to DetectTextEncodingOfBytes. No state is
 * shared between calls.
 */
#include "vcard/TextFile.h"

#include "vcard/Charset.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <iconv.h>

namespace {

QString decodeUtf16(const char *data, qsizetype size, bool littleEndian)
{
    // An odd last byte cannot be a character; it is shown as U+FFFD rather
    // than failing the whole file.
    const qsizetype n = size / 2;
    // The result has one slot per byte pair plus one for an odd last byte: a size of 5 gives n = 2
    // and three units.
    QString out(n + (size % 2), Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    const auto *s = reinterpret_cast<const uchar *>(data);
    if (littleEndian) {
        // Little-endian puts the low byte first, so the bytes 41 00 become U+0041.
        for (qsizetype i = 0; i < n; ++i)
            dst[i] = char16_t(s[2 * i] | (s[2 * i + 1] << 8));
    } else {
        for (qsizetype i = 0; i < n; ++i)
            dst[i] = char16_t((s[2 * i] << 8) | s[2 * i + 1]);
    }
    if (size % 2)
        dst[n] = QChar::ReplacementCharacter;
    return out;
}

bool decodeUtf7(const QByteArray &bytes, QString *text, QString *error)
{
    // The target is UTF-16LE so that decodeUtf16 with littleEndian set can read iconv's output.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-7");
    if (cd == iconv_t(-1)) {
        *error = QStringLiteral("UTF-7 is not supported on this system");
        return false;
    }
    QByteArray out;
    // Two output bytes per input byte cover the most UTF-16 units UTF-7 can yield; the 16 spare
    // bytes leave room for the final flush.
    out.resize(bytes.size() * 2 + 16);
    char *inPtr = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    bool ok = true;
    // UTF-7 never yields more UTF-16 units than input bytes, so one call suffices.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1)) {
        // inLeft counts the bytes iconv did not consume, so the reported offset is the position of
        // the byte it stopped at.
        ok = false;
        *error = QStringLiteral("Invalid UTF-7 data at byte %1").arg(bytes.size() - qsizetype(inLeft));
    } else if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == size_t(-1)) {
        // The call with null input flushes iconv's shift state, which reports an unfinished
        // encoded run at the end.
        ok = false;
        *error = QStringLiteral("Invalid UTF-7 data at the end");
    }
    iconv_close(cd);
    // The text decoded so far is returned even on failure, and DecodeTextLines keeps its lines.
    out.truncate(outPtr - out.data());
    *text = decodeUtf16(out.constData(), out.size(), true);
    return ok;
}

} // namespace

void AppendTextLines(QStringView text, QStringList *lines)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(text.data());
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        // Only LF (10) and CR (13) end a line, so any character above CR is skipped after a single
        // comparison.
        if (c > u'\r' || (c != u'\r' && c != u'\n'))
            continue;
        lines->append(text.mid(start, i - start).toString());
        // CR LF counts as one break: "a\r\nb" gives "a" and "b", while "a\n\nb" keeps an empty
        // line between them.
        if (c == u'\r' && i + 1 < n && s[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // A terminator at the end leaves start equal to n: "a\n" gives only "a".
    if (start < n)
        lines->append(text.mid(start).toString());
}

bool DecodeTextLines(const QByteArray &bytes, TextEncoding encoding, QStringList *lines, QString *error)
{
    lines->clear();
    qsizetype skip = 0;
    // A mark overrides the encoding argument and is skipped, so the decoders never see it.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = TextEncoding::Utf8;
        skip = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        encoding = TextEncoding::Utf16LE;
        skip = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = TextEncoding::Utf16BE;
        skip = 2;
    }
    const char *data = bytes.constData() + skip;
    const qsizetype size = bytes.size() - skip;

    switch (encoding) {
    case TextEncoding::Utf8: {
        const qsizetype bad = FirstInvalidUtf8(data, size);
        if (bad < 0) {
            AppendTextLines(QString::fromUtf8(data, size), lines);
            return true;
        }
        // Keep the complete lines before the fault, as a line-by-line reader would.
        qsizetype cut = bad;
        // The cut moves back to just after the last CR or LF before the fault: for "ab\ncX" with
        // the fault at 4, cut is 3 and only "ab" is kept.
        while (cut > 0 && data[cut - 1] != '\n' && data[cut - 1] != '\r')
            --cut;
        AppendTextLines(QString::fromUtf8(data, cut), lines);
        // The reported offset adds skip, so it counts from the start of the file, mark included.
        if (error)
            *error = QStringLiteral("No mapping for the Unicode character exists in the target "
                                    "multi-byte code page (invalid UTF-8 at byte %1)")
                         .arg(skip + bad);
        return false;
    }
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        AppendTextLines(decodeUtf16(data, size, encoding == TextEncoding::Utf16LE), lines);
        return true;
    case TextEncoding::Utf7: {
        QString text, reason;
        // fromRawData wraps the bytes without copying them; the wrapper is used only while bytes
        // lives.
        const bool ok = decodeUtf7(QByteArray::fromRawData(data, size), &text, &reason);
        AppendTextLines(text, lines);
        if (!ok && error)
            *error = reason;
        return ok;
    }
    case TextEncoding::Ansi:
        AppendTextLines(DecodeWindows1252(QByteArray::fromRawData(data, size)), lines);
        return true;
    }
    return true;
}

bool ReadWholeFile(const QString &fileName, QByteArray *bytes, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    *bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool LoadTextLines(const QString &fileName, TextEncoding encoding, QStringList *lines, QString *error)
{
    // The list is emptied before reading, so a failed read leaves it empty.
    lines->clear();
    QByteArray bytes;
    if (!ReadWholeFile(fileName, &bytes, error))
        return false;
    return DecodeTextLines(bytes, encoding, lines, error);
}

qint64 FileSizeByName(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return -1;
    return info.size();
}

TextEncoding DetectTextEncodingOfBytes(const QByteArray &bytes)
{
    // The marks are looked for in the first line only.
    qsizetype lineEnd = 0;
    // The scan stops at four bytes, the longest mark, or at the first CR or LF.
    while (lineEnd < bytes.size() && lineEnd < 4 && bytes[lineEnd] != '\r' && bytes[lineEnd] != '\n')
        ++lineEnd;
    const QByteArray first = bytes.left(lineEnd);
    if (first.startsWith("\xEF\xBB\xBF"))
        return TextEncoding::Utf8;
    if (first.startsWith("\xFE\xFF"))
        return TextEncoding::Utf16BE;
    if (first.startsWith("\xFF\xFE"))
        return TextEncoding::Utf16LE;
    // The length is given explicitly because the literal begins with NUL bytes.
    if (first.startsWith(QByteArray("\x00\x00\xFE\xFF", 4)))
        return TextEncoding::Utf16BE;
    if (first.startsWith("+/v"))
        return TextEncoding::Utf7;
    // Marks are not needed here: zeros at alternating positions show UTF-16 text, so "A\0B\0" is
    // UTF-16 LE.
    if (bytes.size() >= 4) {
        const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
        if (b[0] == 0 && b[1] != 0 && b[2] == 0 && b[3] != 0)
            return TextEncoding::Utf16BE;
        if (b[0] != 0 && b[1] == 0 && b[2] != 0 && b[3] == 0)
            return TextEncoding::Utf16LE;
    }
    return TextEncoding::Ansi;
}

TextEncoding DetectTextEncoding(const QString &fileName, QString *error)
{
    if (error)
        error->clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return TextEncoding::Ansi;
    }
    // A file shorter than four bytes yields fewer bytes, and unless they hold a mark the result is
    // Ansi.
    return DetectTextEncodingOfBytes(file.read(4));
}
