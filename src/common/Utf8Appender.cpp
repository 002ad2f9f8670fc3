#include "common/Utf8Appender.h"

#include <algorithm>

void Utf8Appender::grow(qsizetype n)
{
    // QByteArray grows its capacity geometrically; the steps only save calls.
    constexpr qsizetype kStep = 16 * 1024;
    m_out->resize(m_size + std::max(n, kStep));
}
