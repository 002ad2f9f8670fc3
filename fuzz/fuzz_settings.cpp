// settings.ini as read at start: anything that parses must survive being written back.
#include "FuzzCommon.h"
#include "platform/Settings.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QList<QPair<QString, QString>> entries;
    if (!Settings::parse(fuzzBytes(data, size), &entries))
        return 0;
    QList<QPair<QString, QString>> again;
    FUZZ_CHECK(Settings::parse(Settings::serialize(entries), &again));
    FUZZ_CHECK(again == entries);
    return 0;
}
