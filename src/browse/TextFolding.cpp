/*
 * Folds text for matching. Pure ASCII only has A to Z lowered. Other text is case-folded in full
 * by ICU, then walked one code point at a time. Latin, Greek and Cyrillic letters are split by NFD
 * and lose their non-spacing marks; those with no decomposition are spelled from a table built
 * once from ICU's Latin-ASCII transliterator. A separate mark after an ASCII letter or a folded
 * letter is dropped too, so precomposed and decomposed spellings fold alike. Letters of other
 * scripts, and marks after them, are kept.
 */
#include "browse/TextFolding.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utrans.h>

#include <QHash>

#include <array>

namespace
{

bool foldsMarks(UChar32 c)
{
    UErrorCode error = U_ZERO_ERROR;
    // A code point whose script cannot be looked up counts as not folding, so it and its marks are
    // kept.
    const UScriptCode script = uscript_getScript(c, &error);
    return U_SUCCESS(error) &&
           (script == USCRIPT_LATIN || script == USCRIPT_GREEK || script == USCRIPT_CYRILLIC);
}

// Letters whose mark is part of the letter in their language.
bool keepsItsMark(UChar32 c)
{
    switch (c) {
    case 0x0419: // Й
    case 0x0439: // й
    case 0x0407: // Ї
    case 0x0457: // ї
    case 0x040E: // Ў
    case 0x045E: // ў
        return true;
    default:
        return false;
    }
}

// The Latin letters without a decomposition that Latin-ASCII spells otherwise ("ł"
// as "l", "æ" as "ae"), from ICU's own transliteration, made once.
const QHash<char32_t, QString> &strokeLetters()
{
    // Built on the first call; C++ makes this static's one-time initialisation thread-safe. If the
    // transliterator cannot be opened the table stays empty, and such letters are then kept as
    // they are.
    static const QHash<char32_t, QString> letters = [] {
        QHash<char32_t, QString> out;
        UErrorCode error = U_ZERO_ERROR;
        const UNormalizer2 *nfd = unorm2_getNFDInstance(&error);
        UTransliterator *latinAscii =
            utrans_openU(u"Latin-ASCII", -1, UTRANS_FORWARD, nullptr, 0, nullptr, &error);
        if (U_FAILURE(error) || !latinAscii)
            return out;
        const std::array<std::pair<UChar32, UChar32>, 6> ranges = {{{0x00C0, 0x02AF},
                                                                    {0x1D00, 0x1DBF},
                                                                    {0x1E00, 0x1EFF},
                                                                    {0x2C60, 0x2C7F},
                                                                    {0xA720, 0xA7FF},
                                                                    {0xAB30, 0xAB6F}}};
        for (const auto &[first, last] : ranges) {
            for (UChar32 c = first; c <= last; ++c) {
                UChar decomposition[8];
                UErrorCode e = U_ZERO_ERROR;
                // A letter that NFD decomposes is handled by its decomposition in withoutMarks;
                // only letters with none (a negative result) are asked of the transliterator, for
                // example "ł", which becomes "l".
                if (!u_isalpha(c) || unorm2_getDecomposition(nfd, c, decomposition, 8, &e) >= 0)
                    continue;
                UChar text[16];
                int32_t length = 0;
                // The letter is written as one or two UTF-16 units; `limit` marks the end of the
                // part to transliterate, and `length` becomes the result's length, at most 16
                // units.
                U16_APPEND_UNSAFE(text, length, c);
                int32_t limit = length;
                utrans_transUChars(latinAscii, text, &length, 16, 0, &limit, &e);
                if (U_FAILURE(e) || length == 0)
                    continue;
                const QString spelled = QString::fromUtf16(text, length).toLower();
                bool ascii = true;
                for (QChar ch : spelled)
                    ascii = ascii && ch.unicode() < 0x80;
                // Only an all-ASCII spelling is stored, so a letter that the transliterator turns
                // into other non-ASCII text is kept unchanged.
                if (ascii &&
                    spelled != QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1))
                    out.insert(char32_t(c), spelled);
            }
        }
        utrans_close(latinAscii);
        return out;
    }();
    return letters;
}

// The text with the marks of the folded scripts removed, not yet case-folded.
QString withoutMarks(QStringView text)
{
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizer2 *nfd = unorm2_getNFDInstance(&error);
    const auto &strokes = strokeLetters();
    QString out;
    out.reserve(text.size() + 8);
    // Whether the last code point was an ASCII letter or a letter whose marks fold; it decides
    // whether a following combining mark is dropped.
    bool afterFoldedLetter = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        UChar32 c;
        // Reads a surrogate pair as one code point, moving `i` on by one or two units.
        U16_NEXT(reinterpret_cast<const UChar *>(text.utf16()), i, n, c);
        if (c < 0x80) {
            out += QChar(char16_t(c));
            afterFoldedLetter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            continue;
        }
        // A mark written apart after such a letter ("e" + U+0301) goes with it.
        if (u_charType(c) == U_NON_SPACING_MARK) {
            // A mark after a digit, a symbol or a letter of another script stays, as it may make
            // another word there.
            if (!afterFoldedLetter)
                out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
            continue;
        }
        // A kept letter such as "й" is appended whole and leaves the flag false, so a separate
        // mark after it is kept too.
        afterFoldedLetter = foldsMarks(c) && !keepsItsMark(c);
        if (!afterFoldedLetter) {
            out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
            continue;
        }
        UChar parts[16];
        UErrorCode e = U_ZERO_ERROR;
        // A negative length means no decomposition. "é" gives "e" plus U+0301, and only the "e" is
        // appended.
        const int32_t length = nfd ? unorm2_getDecomposition(nfd, c, parts, 16, &e) : -1;
        if (length > 0 && U_SUCCESS(e)) {
            for (int32_t k = 0; k < length;) {
                UChar32 part;
                U16_NEXT(parts, k, length, part);
                if (u_charType(part) != U_NON_SPACING_MARK)
                    out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&part), 1);
            }
        } else if (const auto spelled = strokes.constFind(char32_t(c)); spelled != strokes.cend()) {
            out += *spelled;
        } else {
            out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
        }
    }
    return out;
}

} // namespace

QString foldForSearch(QStringView text)
{
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    // For ASCII, lowering A to Z is the whole of full case folding, and there are no marks to
    // remove.
    if (ascii) {
        QString out = text.toString();
        for (QChar &c : out)
            if (c >= u'A' && c <= u'Z')
                c = QChar(char16_t(c.unicode() + 32));
        return out;
    }
    // Case first, so that a capital and its small letter lose their marks alike.
    // Full folding makes at most three units of one ("ΐ"); the buffer is sized for it.
    QString folded(text.size() * 3 + 1, Qt::Uninitialized);
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length =
        u_strFoldCase(reinterpret_cast<UChar *>(folded.data()), int32_t(folded.size()),
                      reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()),
                      U_FOLD_CASE_DEFAULT, &error);
    // If ICU fails, Qt's own case folding is used instead; otherwise the buffer is cut to the
    // units written.
    if (U_FAILURE(error))
        folded = text.toString().toCaseFolded();
    else
        folded.truncate(length);
    return withoutMarks(folded);
}
