/*
 * Marks the whole 2 MB blocks inside a large buffer for huge pages through madvise.
 */
#include "common/HugePages.h"

#include <sys/mman.h>

void adviseHugePages(void *data, qsizetype bytes)
{
#if defined(MADV_HUGEPAGE)
    constexpr quintptr huge = 2 * 1024 * 1024;
    if (bytes < qsizetype(2 * huge))
        return;
    // Begin rounds up and end rounds down: 5 MB starting at 1 MB gives the span from 2 MB to 6 MB.
    const quintptr begin = (quintptr(data) + huge - 1) & ~(huge - 1);
    const quintptr end = (quintptr(data) + quintptr(bytes)) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}
