// Language files and the language code table, read the way start-up reads them.
// Input: the language file, then optionally a NUL byte and LanguageCodes.csv.
#include "FuzzCommon.h"
#include "i18n/Translator.h"

#include <QFile>

#include <cstdio>

namespace
{
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(bytes);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray lang = nul < 0 ? bytes : bytes.left(nul);
    const QByteArray codes = nul < 0 ? QByteArray("1033,Fuzz.lang.txt\r\n") : bytes.mid(nul + 1);

    const QString dir = fuzzScratchDir();
    writeFile(dir + QStringLiteral("/Fuzz.lang.txt"), lang);
    writeFile(dir + QStringLiteral("/LanguageCodes.csv"), codes);

    QStringList lines;
    FUZZ_CHECK(Translator::readLanguageFile(dir + QStringLiteral("/Fuzz.lang.txt"), &lines));

    Translator &t = Translator::instance();
    t.loadLanguage(QString(), dir, 1033);
    t.loadLanguage(QStringLiteral("Fuzz.lang.txt"), dir, 0);
    FUZZ_CHECK(t.languageFilePath().endsWith(QStringLiteral("Fuzz.lang.txt")));

    // Keys the program asks for, and keys taken from the file itself.
    QStringList keys = {QStringLiteral("Save"), QStringLiteral("Imported %1 contacts"),
                        QStringLiteral("{"), QStringLiteral("}"), QString()};
    for (qsizetype i = 0; i < lines.size() && i < 8; ++i) {
        const QString &line = lines.at(i);
        keys.append(line.mid(1, line.indexOf(QLatin1Char('}')) - 1));
        keys.append(line);
    }
    for (const QString &key : std::as_const(keys)) {
        translateText(key);
        Translator::lookupTranslation(lines, key);
    }
    t.reset();
    return 0;
}
