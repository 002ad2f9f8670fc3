/*
 * Converts bytes in a named charset into QString, converts between Windows-1252 and QString both
 * ways, checks UTF-8 strictly, and guesses a legacy code page for bytes that are not Unicode.
 * Windows-1252 goes through a 256-entry table that iconv fills on first use. Valid UTF-8 goes to
 * Qt's decoder. Every other named charset is converted by iconv into UTF-16LE, whose byte pairs
 * become QChars. detectLegacyCodePage asks uchardet for a name, and decodeLegacyCodePage passes
 * that name to decodeCharset, falling back to the table when iconv cannot open it.
 */
#include "text/Charset.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <uchardet/uchardet.h>

namespace
{

// Trims blanks, strips one pair of enclosing double quotes, then trims again, so a padded, quoted
// utf-8 comes out as the bare utf-8; a lone quote is shorter than two characters and stays.
QByteArray normalisedName(const QByteArray &name)
{
    QByteArray n = name.trimmed();
    if (n.size() >= 2 && n.startsWith('"') && n.endsWith('"'))
        n = n.mid(1, n.size() - 2).trimmed();
    return n;
}

// Built once through iconv, then used as a plain lookup so that ANSI decoding
// is both total and fast.
struct Cp1252Table {
    std::array<char16_t, 256> toUnicode{};
    Cp1252Table()
    {
        // Starts as the identity (Latin-1) mapping, and only bytes that iconv converts are
        // overwritten below, so a byte it rejects keeps the code point of the same number.
        for (int b = 0; b < 256; ++b)
            toUnicode[b] = char16_t(b);
        iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-1252");
        if (cd == iconv_t(-1))
            return; // Latin-1 fallback keeps ANSI reading total
        for (int b = 0x80; b < 0x100; ++b) {
            char in = char(b);
            char outBuf[4];
            char *inPtr = &in;
            char *outPtr = outBuf;
            size_t inLeft = 1, outLeft = sizeof outBuf;
            // Resets the conversion state before each byte so that a failure on one byte cannot
            // affect the next.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Kept only when one byte gave exactly one UTF-16 unit: 4 bytes of room minus 2
            // written leaves outLeft at 2; the unit is assembled low byte first, as UTF-16LE was
            // requested.
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && outLeft == 2)
                toUnicode[b] = char16_t(uchar(outBuf[0]) | (uchar(outBuf[1]) << 8));
        }
        iconv_close(cd);
    }
};

const Cp1252Table &cp1252()
{
    // A function-local static, so the table is built on the first call only, and C++ runs that
    // initialisation once even when threads reach it together.
    static const Cp1252Table table;
    return table;
}

} // namespace

// Walks lead bytes. ASCII advances by one, and C2–DF, E0–EF and F0–F4 start 2-, 3- and 4-byte
// forms. Any other lead (C0, C1, F5–FF or a stray continuation byte 80–BF) is itself the fault,
// and each return gives the offset of the bad sequence's lead byte.
qsizetype firstInvalidUtf8(const char *data, qsizetype size)
{
    const auto *s = reinterpret_cast<const unsigned char *>(data);
    qsizetype i = 0;
    while (i < size) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        // The second byte's range narrows for four leads: E0 needs A0–BF (no overlong 3-byte
        // forms), ED needs 80–9F (no surrogates), F0 needs 90–BF (no overlong 4-byte forms), and
        // F4 needs 80–8F (nothing above U+10FFFF).
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return i;
        }
        // A sequence cut off by the end is reported at its lead: "A\xC3" with size 2 gives 1.
        if (i + len > size)
            return i;
        if (s[i + 1] < lo || s[i + 1] > hi)
            return i;
        // Bytes after the second need only be continuation bytes, 80–BF.
        for (int k = 2; k < len; ++k)
            if ((s[i + k] & 0xC0) != 0x80)
                return i;
        i += len;
    }
    return -1;
}

bool isUtf8CharsetName(const QByteArray &charsetName)
{
    // Compared after normalising and upper-casing, so utf8 and a quoted UTF-8 both match.
    const QByteArray n = normalisedName(charsetName).toUpper();
    return n == "UTF-8" || n == "UTF8";
}

QString decodeWindows1252(const QByteArray &bytes)
{
    const auto &table = cp1252().toUnicode;
    // One QChar per byte, so the result has exactly bytes.size() characters.
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    const auto *src = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        dst[i] = table[src[i]];
    return out;
}

QByteArray encodeWindows1252(QStringView text)
{
    const auto &table = cp1252().toUnicode;
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        char b = '?';
        // Units 0000–007F and 00A0–00FF become the byte of the same value without consulting the
        // table. Other units are searched among the 32 entries for 0x80–0x9F, so U+20AC becomes
        // 0x80 when iconv mapped 0x80 to it. A unit found nowhere, including each half of a
        // surrogate pair, becomes '?'.
        if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
            b = char(u);
        } else {
            for (int k = 0x80; k < 0xA0; ++k) {
                if (table[k] == u) {
                    b = char(k);
                    break;
                }
            }
        }
        out[i] = b;
    }
    return out;
}

QByteArray encodeWindows1252(const QString &text)
{
    return encodeWindows1252(QStringView(text));
}

bool decodeCharset(const QByteArray &bytes, const QByteArray &charsetName, QString *out)
{
    const QByteArray name = normalisedName(charsetName);
    if (name.isEmpty())
        return false;
    const QByteArray upper = name.toUpper();
    // Windows-1252 uses the table, which decodes every byte, instead of iconv.
    if (upper == "WINDOWS-1252" || upper == "CP1252") {
        *out = decodeWindows1252(bytes);
        return true;
    }
    // Only valid UTF-8 takes Qt's decoder; faulty UTF-8 falls through to iconv so that each bad
    // sequence becomes U+FFFD.
    if (isUtf8CharsetName(name) && isValidUtf8(bytes)) {
        *out = QString::fromUtf8(bytes);
        return true;
    }
    iconv_t cd = iconv_open("UTF-16LE", name.constData());
    if (cd == iconv_t(-1))
        return false;
    QString result;
    result.reserve(bytes.size());
    char *inPtr = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char buf[4096];
    // Turns the UTF-16LE output between buf and end into QChars, low byte first; n counts whole
    // 2-byte units.
    auto flush = [&](char *end) {
        const qsizetype n = (end - buf) / 2;
        for (qsizetype k = 0; k < n; ++k)
            result.append(QChar(char16_t(uchar(buf[2 * k]) | (uchar(buf[2 * k + 1]) << 8))));
    };
    while (inLeft > 0) {
        char *outPtr = buf;
        size_t outLeft = sizeof buf;
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        flush(outPtr);
        if (r == size_t(-1)) {
            // E2BIG only means buf was full; its contents were flushed above, and the next call
            // gets fresh room.
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (truncated sequence): mark it and go on.
            result.append(QChar(QChar::ReplacementCharacter));
            // Steps one byte past where iconv stopped and resets its state, so the rest of a bad
            // three-byte sequence is retried from its second byte and may add further U+FFFD
            // characters.
            ++inPtr;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char *outPtr = buf;
    size_t outLeft = sizeof buf;
    // A call with no input lets a stateful charset emit what its shift state still holds before
    // closing.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    flush(outPtr);
    iconv_close(cd);
    *out = result;
    return true;
}

QByteArray detectLegacyCodePage(QByteArrayView bytes)
{
    const QByteArray fallback("WINDOWS-1252");
    // uchardet_delete as the deleter frees the detector on every return path.
    const std::unique_ptr<uchardet, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
    if (!detector || bytes.isEmpty())
        return fallback;
    // A failed feed gives the fallback rather than a guess.
    if (uchardet_handle_data(detector.get(), bytes.data(), size_t(bytes.size())) != 0)
        return fallback;
    uchardet_data_end(detector.get());
    const QByteArray name = QByteArray(uchardet_get_charset(detector.get())).toUpper();
    // The bytes are known not to be Unicode: a Unicode or plain ASCII verdict means the
    // detector found nothing better, and Windows-1252 is what such files mostly are.
    // Among the Latin pages (ISO-8859-1 to -16, DOS and Mac pages) the detector guesses
    // from a few accents, and a wrong guess turns "à" into "ŕ": Windows-1252 is the safer
    // reading there. The pages of other scripts, and the Windows pages, it tells apart well.
    static const char *const trusted[] = {
        "WINDOWS-1250", "WINDOWS-1251", "WINDOWS-1253", "WINDOWS-1254", "WINDOWS-1255",
        "WINDOWS-1256", "WINDOWS-1257", "WINDOWS-1258", "KOI8-R",       "KOI8-U",
        "ISO-8859-5",   "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",   "IBM866",
        "TIS-620",      "SHIFT_JIS",    "EUC-JP",       "EUC-KR",       "EUC-TW",
        "GB18030",      "BIG5"};
    // An exact match against the upper-cased name; any name not listed, such as ISO-8859-1 or
    // ASCII, yields WINDOWS-1252.
    for (const char *page : trusted)
        if (name == page)
            return name;
    return fallback;
}

QString decodeLegacyCodePage(const QByteArray &bytes, const QByteArray &codePage)
{
    QString text;
    // decodeCharset fails only for an empty name or one iconv cannot open, so any bytes give some
    // text.
    if (decodeCharset(bytes, codePage, &text))
        return text;
    return decodeWindows1252(bytes);
}
