#pragma once
// Shared by the fuzz targets: bytes in, a Qt application object, a scratch folder.
#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// Image plugins and QStandardPaths want an application object; one for the whole run.
inline void ensureFuzzApp()
{
    static int argc = 1;
    static char name[] = "pennacard-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// A folder that lives as long as the process.
inline const QString &fuzzScratchDir()
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    // The path is kept beside the folder: a reference to a temporary would dangle.
    static const QString path = dir.path();
    return path;
}

// A property that must hold for every input: a broken one is a finding.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "FUZZ_CHECK failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);         \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
