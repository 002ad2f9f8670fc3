#pragma once
// Scans over UTF-16 text that the readers run on every line and value, eight
// characters at a time with SSE2 where the processor has it. Each has a plain
// portable twin (…Portable) that gives the same result on any input: the
// fallback where SSE2 is missing, and what the tests compare the fast path with.
#include <QtAlgorithms>
#include <QtGlobal>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Index of the first of s[from, n) that is a, b or c; n when there is none.
inline qsizetype findFirstOfPortable(const char16_t *s, qsizetype from, qsizetype n, char16_t a,
                                     char16_t b, char16_t c)
{
    for (qsizetype i = from; i < n; ++i)
        if (s[i] == a || s[i] == b || s[i] == c)
            return i;
    return n;
}

inline qsizetype findFirstOf(const char16_t *s, qsizetype from, qsizetype n, char16_t a, char16_t b,
                             char16_t c)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(short(a)), vb = _mm_set1_epi16(short(b)),
                  vc = _mm_set1_epi16(short(c));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb)), _mm_cmpeq_epi16(v, vc));
        const int mask = _mm_movemask_epi8(hit);
        if (mask)
            return i + qCountTrailingZeroBits(uint(mask)) / 2;
    }
#endif
    return findFirstOfPortable(s, i, n, a, b, c);
}

// True when every character of s[0, n) is ASCII; with `plain`, also none is
// "=", "+" or NUL (text that reads the same in every ASCII-based charset and
// holds nothing quoted-printable or UTF-7 would change).
inline bool isAsciiPortable(const char16_t *s, qsizetype n, bool plain = false)
{
    for (qsizetype i = 0; i < n; ++i)
        if (s[i] >= 0x80 || (plain && (s[i] == u'=' || s[i] == u'+' || s[i] == 0)))
            return false;
    return true;
}

inline bool isAscii(const char16_t *s, qsizetype n, bool plain = false)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(short(0xFF80)), zero = _mm_setzero_si128();
    const __m128i equals = _mm_set1_epi16(short(u'=')), plus = _mm_set1_epi16(short(u'+'));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) != 0xFFFF)
            return false;
        if (plain) {
            const __m128i special =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, equals), _mm_cmpeq_epi16(v, plus)),
                             _mm_cmpeq_epi16(v, zero));
            if (_mm_movemask_epi8(special) != 0)
                return false;
        }
    }
#endif
    return isAsciiPortable(s + i, n - i, plain);
}

inline bool isBase64Char(char16_t u)
{
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
           u == u'+' || u == u'/' || u == u'=';
}

// Copies the base64 characters (A-Z, a-z, 0-9, "+", "/", "=") of in[0, n) to
// out, leaving out everything else (line breaks, blanks); returns the end of
// what was written. out has room for n characters.
inline char16_t *copyBase64CharsPortable(const char16_t *in, qsizetype n, char16_t *out)
{
    for (qsizetype i = 0; i < n; ++i)
        if (isBase64Char(in[i]))
            *out++ = in[i];
    return out;
}

inline char16_t *copyBase64Chars(const char16_t *in, qsizetype n, char16_t *out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    // Whole runs of eight base64 characters (the lines between the breaks) are copied as they are.
    auto inRange = [](__m128i x, char16_t lo, char16_t hi) {
        return _mm_and_si128(_mm_cmpgt_epi16(x, _mm_set1_epi16(short(lo - 1))),
                             _mm_cmplt_epi16(x, _mm_set1_epi16(short(hi + 1))));
    };
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i ok =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(inRange(x, u'A', u'Z'), inRange(x, u'a', u'z')),
                                      inRange(x, u'/', u'9')),
                         _mm_or_si128(_mm_cmpeq_epi16(x, _mm_set1_epi16(short(u'+'))),
                                      _mm_cmpeq_epi16(x, _mm_set1_epi16(short(u'=')))));
        if (_mm_movemask_epi8(ok) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), x);
            out += 8;
            continue;
        }
        out = copyBase64CharsPortable(in + i, 8, out);
    }
#endif
    return copyBase64CharsPortable(in + i, n - i, out);
}
