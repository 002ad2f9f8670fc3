#include "browse/NameCollation.h"

#include <unicode/ucol.h>

#include <mutex>

namespace
{

std::mutex g_localeMutex;
QLocale g_listLocale = QLocale::c();

QByteArray icuLocaleName(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return QByteArrayLiteral("en");
    return locale.name().toLatin1();
}

} // namespace

NameCollation::NameCollation(const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    m_collator = ucol_open(icuLocaleName(locale).constData(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        m_collator = ucol_open("", &status);
    }
    if (!m_collator)
        return;
    // As QCollator with Qt::CaseInsensitive and numeric mode: case is the third level,
    // so stopping at the second keeps accents apart and case together.
    status = U_ZERO_ERROR;
    ucol_setStrength(m_collator, UCOL_SECONDARY);
    ucol_setAttribute(m_collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
}

NameCollation::~NameCollation()
{
    if (m_collator)
        ucol_close(m_collator);
}

void NameCollation::appendKey(QStringView text, std::string &out) const
{
    if (!m_collator || text.isEmpty())
        return;
    const auto *units = reinterpret_cast<const UChar *>(text.utf16());
    const auto length = int32_t(text.size());
    const size_t at = out.size();
    // Secondary-strength keys are rarely longer than twice the text plus a few bytes.
    size_t room = size_t(text.size()) * 3 + 16;
    for (;;) {
        out.resize(at + room);
        const int32_t needed = ucol_getSortKey(
            m_collator, units, length, reinterpret_cast<uint8_t *>(&out[at]), int32_t(room));
        if (needed <= int32_t(room)) {
            // The key's own terminating 0 is dropped: the caller joins fields with it.
            out.resize(at + size_t(needed > 0 ? needed - 1 : 0));
            return;
        }
        room = size_t(needed);
    }
}

int NameCollation::compare(QStringView a, QStringView b) const
{
    if (!m_collator)
        return a.compare(b);
    return int(ucol_strcoll(m_collator, reinterpret_cast<const UChar *>(a.utf16()),
                            int32_t(a.size()), reinterpret_cast<const UChar *>(b.utf16()),
                            int32_t(b.size())));
}

void setListLocale(const QLocale &locale)
{
    std::lock_guard lock(g_localeMutex);
    g_listLocale = locale;
}

QLocale listLocale()
{
    std::lock_guard lock(g_localeMutex);
    return g_listLocale;
}
