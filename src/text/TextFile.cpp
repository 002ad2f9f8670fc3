/*
 * Reads a whole input as bytes, decodes it into one QString and splits that into lines.
 * readWholeFile reads "-" and descriptor paths such as /dev/stdin with read() on the descriptor
 * and regular files through QFile, and refuses anything else. decodeText applies a byte order mark
 * when there is one and otherwise the encoding it is given. decodeTextOfUnknownEncoding chooses
 * the encoding itself, trying UTF-8 before a guessed legacy code page. forEachLine is the one line
 * splitter: appendTextLines copies each line, and TextLines keeps the decoded strings with views
 * into them. Failures return false with a reason string.
 */
#include "text/TextFile.h"

#include "common/HugePages.h"
#include "common/TextUtil.h"
#include "text/Charset.h"
#include "text/FileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// QString::fromUtf8 of valid UTF-8, into a buffer advised as above.
QString fromValidUtf8(const char *data, qsizetype size)
{
    // Stateless carries no partial sequence between calls; ConvertInitialBom keeps a leading
    // U+FEFF as a character, which matters only for a second mark, since decodeText has already
    // removed the first.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // requiredSpace gives an upper bound, so the string is then cut to the units actually written.
    QString out(utf8.requiredSpace(size), Qt::Uninitialized);
    adviseHugePages(out.data(), out.size() * qsizetype(sizeof(QChar)));
    const QChar *end = utf8.appendToBuffer(out.data(), QByteArrayView(data, size));
    out.truncate(end - out.constData());
    return out;
}

QString decodeUtf16(const char *data, qsizetype size, bool littleEndian)
{
    // An odd last byte cannot be a character; it is shown as U+FFFD rather
    // than failing the whole file.
    const qsizetype n = size / 2;
    // Five bytes give two units plus U+FFFD, three characters in all; units are copied as they
    // are, with no check on surrogates.
    QString out(n + (size % 2), Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    const auto *s = reinterpret_cast<const uchar *>(data);
    if (littleEndian) {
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
    iconv_t cd = iconv_open("UTF-16LE", "UTF-7");
    if (cd == iconv_t(-1)) {
        *error = QStringLiteral("UTF-7 is not supported on this system");
        return false;
    }
    QByteArray out;
    // Room for two output bytes per input byte, plus slack.
    out.resize(bytes.size() * 2 + 16);
    char *inPtr = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    bool ok = true;
    // UTF-7 never yields more UTF-16 units than input bytes, so one call suffices.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1)) {
        // The offset counts the bytes consumed before iconv stopped: 10 bytes with 3 left report
        // byte 7. What was decoded before the fault is still stored in *text, and the false result
        // marks it as incomplete.
        ok = false;
        *error =
            QStringLiteral("Invalid UTF-7 data at byte %1").arg(bytes.size() - qsizetype(inLeft));
    } else if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == size_t(-1)) {
        ok = false;
        *error = QStringLiteral("Invalid UTF-7 data at the end");
    }
    iconv_close(cd);
    out.truncate(outPtr - out.data());
    *text = decodeUtf16(out.constData(), out.size(), true);
    return ok;
}

} // namespace

namespace
{

// Calls line(begin, end) for every line of text: lines end at CR LF, CR or LF,
// and a terminator at the very end adds no empty line.
template <typename F> void forEachLine(QStringView text, F line)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(text.data());
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (;;) {
        // Looks for the next CR or LF from start; an index at or past n ends the loop, leaving any
        // unterminated last line to the check below.
        qsizetype i = findFirstOf(s, start, n, u'\r', u'\n', u'\n');
        if (i >= n)
            break;
        line(start, i);
        // A CR directly followed by LF is one terminator: "a\r\nb\n" gives "a" and "b", and start
        // ends at n so no empty line follows.
        if (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // The last line needs no terminator: "a\n\nb" gives "a", "" and "b".
    if (start < n)
        line(start, n);
}

} // namespace

void appendTextLines(QStringView text, QStringList *lines)
{
    // Appends copies and keeps the lines already in the list.
    forEachLine(text,
                [&](qsizetype b, qsizetype e) { lines->append(text.sliced(b, e - b).toString()); });
}

TextLines::TextLines(const QStringList &lines) : m_texts(lines)
{
    m_lines.reserve(m_texts.size());
    // The views point at the characters of the strings kept in m_texts, so the lines need no
    // copies of their own.
    for (const QString &line : std::as_const(m_texts))
        m_lines.append(QStringView(line));
}

void TextLines::appendText(const QString &text)
{
    if (text.isEmpty())
        return;
    // Stored before slicing so that the views point into the copy this object keeps, not into the
    // caller's string.
    m_texts.append(text);
    const QStringView kept(m_texts.constLast());
    if (m_lines.isEmpty()) {
        // Room for lines of 16 characters on average: pages never written cost nothing.
        m_lines.reserve(kept.size() / 16 + 16);
        adviseHugePages(m_lines.data(), m_lines.capacity() * qsizetype(sizeof(QStringView)));
    }
    forEachLine(kept, [&](qsizetype b, qsizetype e) {
        // A blank line right after another blank line is dropped, whether within one text or
        // across appended texts: "a\n\n\nb" gives "a", "", "b". A blank first line is kept.
        if (b == e && !m_lines.isEmpty() && m_lines.constLast().isEmpty())
            return;
        m_lines.append(kept.sliced(b, e - b));
    });
}

QStringList TextLines::toStringList() const
{
    QStringList out;
    out.reserve(m_lines.size());
    for (QStringView line : m_lines)
        out.append(line.toString());
    return out;
}

bool decodeText(const QByteArray &bytes, TextEncoding encoding, QString *text, QString *error)
{
    text->clear();
    qsizetype skip = 0;
    // A byte order mark overrides the encoding passed in and is skipped, so it never reaches the
    // text.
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
        if (isValidUtf8(QByteArrayView(data, size))) {
            *text = fromValidUtf8(data, size);
            return true;
        }
        const qsizetype bad = firstInvalidUtf8(data, size);
        // Keep the complete lines before the fault, as a line-by-line reader would.
        qsizetype cut = bad;
        // Backs up from the fault to just after the last CR or LF before it. With "ab\ncd\xFF",
        // bad is 5 and cut becomes 3, so the text is "ab\n". With no line break before the fault,
        // the text is empty.
        while (cut > 0 && data[cut - 1] != '\n' && data[cut - 1] != '\r')
            --cut;
        *text = QString::fromUtf8(data, cut);
        // The offset adds skip, so it counts from the start of the input, mark included.
        if (error)
            *error = QStringLiteral("No mapping for the Unicode character exists in the target "
                                    "multi-byte code page (invalid UTF-8 at byte %1)")
                         .arg(skip + bad);
        return false;
    }
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        *text = decodeUtf16(data, size, encoding == TextEncoding::Utf16LE);
        return true;
    case TextEncoding::Utf7: {
        QString reason;
        // fromRawData wraps data without copying; the wrapper lives only for this call.
        const bool ok = decodeUtf7(QByteArray::fromRawData(data, size), text, &reason);
        if (!ok && error)
            *error = reason;
        return ok;
    }
    case TextEncoding::Ansi:
        *text = decodeWindows1252(QByteArray::fromRawData(data, size));
        return true;
    }
    // Reached only for a value outside the enumeration.
    return true;
}

bool decodeTextOfUnknownEncoding(const QByteArray &bytes, QString *text, QString *error,
                                 QByteArray *codePage)
{
    if (codePage)
        codePage->clear();
    // Only a mark or a zero-byte pattern gives something other than Ansi; such input is decoded as
    // detected, and that result is returned, failure included.
    const TextEncoding detected = detectTextEncodingOfBytes(bytes);
    if (detected != TextEncoding::Ansi)
        return decodeText(bytes, detected, text, error);
    // Input without a mark is tried as UTF-8 first, so ASCII and valid UTF-8 end here with
    // codePage left empty.
    if (decodeText(bytes, TextEncoding::Utf8, text, error))
        return true;
    // On invalid UTF-8 the whole input is decoded again in the guessed page, replacing the partial
    // text; the error from the UTF-8 attempt is cleared because this path always succeeds.
    const QByteArray page = detectLegacyCodePage(bytes);
    *text = decodeLegacyCodePage(bytes, page);
    error->clear();
    if (codePage)
        *codePage = page;
    return true;
}

bool decodeTextLines(const QByteArray &bytes, TextEncoding encoding, QStringList *lines,
                     QString *error)
{
    lines->clear();
    QString text;
    const bool ok = decodeText(bytes, encoding, &text, error);
    // Lines are filled even when decoding failed: for invalid UTF-8 they are the complete lines
    // before the fault, while ok still reports the failure.
    appendTextLines(text, lines);
    return ok;
}

namespace
{

// Everything the descriptor gives until its end (standard input, a pipe).
bool readDescriptor(int fd, QByteArray *bytes, QString *error)
{
    // Reads in 64 KiB chunks; the descriptor is not closed, and *bytes changes only on success.
    QByteArray all;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = systemErrorText(errno);
            return false;
        }
        // A read of zero bytes is the end of input; EINTR above retries.
        if (n == 0)
            break;
        all.append(chunk, n);
    }
    *bytes = std::move(all);
    return true;
}

} // namespace

bool checkInputFile(const QString &fileName, QString *error)
{
    // "-" and descriptor paths pass unchecked, since readWholeFile reads them from the descriptor.
    if (fileName == QLatin1String("-") || namedDescriptor(fileName) >= 0)
        return true;
    struct stat st;
    QString reason;
    // stat follows symbolic links, so a link to a regular file passes.
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        reason = systemErrorText(errno);
    else if (S_ISDIR(st.st_mode))
        reason = systemErrorText(EISDIR);
    else if (!S_ISREG(st.st_mode))
        reason = QStringLiteral("not a regular file");
    else
        return true;
    if (error)
        *error = reason;
    return false;
}

bool readWholeFile(const QString &fileName, QByteArray *bytes, QString *error)
{
    bytes->clear();
    const int named = fileName == QLatin1String("-") ? STDIN_FILENO : namedDescriptor(fileName);
    if (named >= 0)
        return readDescriptor(named, bytes, error);
    // Opened without waiting (a FIFO would block until someone writes to it) and
    // looked at before reading: only a regular file is read as a file.
    int fd;
    do {
        fd = ::open(QFile::encodeName(fileName).constData(),
                    O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (error)
            *error = systemErrorText(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int reason = errno;
        ::close(fd);
        if (error)
            *error = systemErrorText(reason);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = S_ISDIR(st.st_mode) ? systemErrorText(EISDIR)
                                         : QStringLiteral("not a regular file");
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    // With AutoCloseHandle the QFile closes fd later; only when open fails is it closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = file.errorString();
        return false;
    }
    const qint64 size = file.size();
    // With no size known in advance (0), readAll reads until the end.
    if (size > 0) {
        // Read into a buffer of the file's size (advised as above) rather than one Qt grows.
        QByteArray all(size, Qt::Uninitialized);
        adviseHugePages(all.data(), all.size());
        const qint64 got = file.read(all.data(), size);
        // A failed read leaves the buffer empty, and the failure then shows in file.error() below.
        all.truncate(got < 0 ? 0 : got);
        // More is asked for only when the whole expected size arrived; a shorter read means the
        // file ended sooner.
        if (got == size)
            all += file.readAll(); // the file grew meanwhile
        *bytes = std::move(all);
    } else {
        *bytes = file.readAll();
    }
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool loadTextLines(const QString &fileName, TextEncoding encoding, QStringList *lines,
                   QString *error)
{
    lines->clear();
    QByteArray bytes;
    if (!readWholeFile(fileName, &bytes, error))
        return false;
    return decodeTextLines(bytes, encoding, lines, error);
}

bool isText(QStringView text, QString *error)
{
    // Any U+0000 in the decoded text makes it count as not text, whatever encoding produced it.
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul < 0)
        return true;
    if (error)
        *error = QStringLiteral("not a text file (it holds NUL bytes)");
    return false;
}

qint64 fileSizeOf(const QString &fileName)
{
    const QFileInfo info(fileName);
    // -1 tells a missing name apart from an empty file.
    if (!info.exists())
        return -1;
    return info.size();
}

TextEncoding detectTextEncodingOfBytes(const QByteArray &bytes)
{
    // The marks are looked for in the first line only.
    qsizetype lineEnd = 0;
    // Marks are looked for only in the first four bytes, stopping early at CR or LF.
    while (lineEnd < bytes.size() && lineEnd < 4 && bytes[lineEnd] != '\r' &&
           bytes[lineEnd] != '\n')
        ++lineEnd;
    const QByteArray first = bytes.left(lineEnd);
    if (first.startsWith("\xEF\xBB\xBF"))
        return TextEncoding::Utf8;
    if (first.startsWith("\xFE\xFF"))
        return TextEncoding::Utf16BE;
    if (first.startsWith("\xFF\xFE"))
        return TextEncoding::Utf16LE;
    // Built with an explicit length because a string literal would end at its first NUL; this
    // pattern is reported as UTF-16BE.
    if (first.startsWith(QByteArray("\x00\x00\xFE\xFF", 4)))
        return TextEncoding::Utf16BE;
    if (first.startsWith("+/v"))
        return TextEncoding::Utf7;
    // Without a mark, ASCII text in UTF-16 shows as alternating zero bytes: "\0A\0B" is big-endian
    // and "A\0B\0" little-endian.
    if (bytes.size() >= 4) {
        const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
        if (b[0] == 0 && b[1] != 0 && b[2] == 0 && b[3] != 0)
            return TextEncoding::Utf16BE;
        if (b[0] != 0 && b[1] == 0 && b[2] != 0 && b[3] == 0)
            return TextEncoding::Utf16LE;
    }
    // Everything else is Ansi, including UTF-8 without a mark; decodeTextOfUnknownEncoding still
    // tries UTF-8 on it.
    return TextEncoding::Ansi;
}

TextEncoding detectTextEncoding(const QString &fileName, QString *error)
{
    if (error)
        error->clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        // An unreadable file gives Ansi, with the reason in *error.
        return TextEncoding::Ansi;
    }
    // detectTextEncodingOfBytes needs only four bytes, so the rest of the file is not read.
    return detectTextEncodingOfBytes(file.read(4));
}
