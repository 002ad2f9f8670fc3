// Golden files: each input in tests/data/golden is read as the import reads it
// and written as the export writes it, in every vCard version and as CSV; the
// output must match the expected file beside the input line by line. A failure
// names the file and its first differing line.
//
// After an intended change of the output, run the test once with
// PENNACARD_UPDATE_GOLDEN=1 to rewrite the expected files, then read the diff.
#include "browse/ContactList.h"
#include "contact/ContactIdentity.h"
#include "csv/CsvReader.h"
#include "csv/CsvWriter.h"
#include "testconfig.h"
#include "vcard/VCardReader.h"
#include "vcard/VCardWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

namespace
{

QString goldenDir()
{
    return QStringLiteral(PENNACARD_TEST_DATA_DIR "/golden");
}

// Compares the written bytes with the expected file line by line; returns the
// first difference as "file:line: expected … got …", or nothing.
std::string firstDifference(const QString &expectedPath, const QByteArray &actual)
{
    QFile file(expectedPath);
    if (!file.open(QIODevice::ReadOnly))
        return expectedPath.toStdString() + ": cannot be read: " + file.errorString().toStdString();
    const QList<QByteArray> expected = file.readAll().split('\n');
    const QList<QByteArray> got = actual.split('\n');
    const qsizetype lines = std::max(expected.size(), got.size());
    for (qsizetype i = 0; i < lines; ++i) {
        const QByteArray e = i < expected.size() ? expected[i] : QByteArray("<end of file>");
        const QByteArray g = i < got.size() ? got[i] : QByteArray("<end of output>");
        if (e != g)
            return QStringLiteral("%1:%2: expected \"%3\", got \"%4\"")
                .arg(expectedPath)
                .arg(i + 1)
                .arg(QString::fromUtf8(e), QString::fromUtf8(g))
                .toStdString();
    }
    return {};
}

// The inputs: every .vcf and .csv of the folder that is no expected output, so a new
// pair needs no code. CSV is written (and read, for a .csv input) with ",", but for
// the files named here, which show the ";" of locales with a decimal comma.
QStringList goldenInputs()
{
    const QDir dir(goldenDir());
    QStringList inputs;
    for (const QString &name : dir.entryList({"*.vcf", "*.csv"}, QDir::Files, QDir::Name))
        if (!name.contains(QLatin1String(".expected")))
            inputs.append(dir.filePath(name));
    return inputs;
}

QChar separatorFor(const QString &input)
{
    static const QStringList semicolonFiles = {"phones-emails-types.vcf", "semicolons.csv"};
    return semicolonFiles.contains(QFileInfo(input).fileName()) ? u';' : u',';
}

QVector<ContactValues> readAny(const QString &path, QChar separator, QStringList *warnings)
{
    if (path.endsWith(QLatin1String(".csv"))) {
        CsvReadResult result = readCsvFile(path, separator);
        *warnings = result.warnings;
        // As the store gives a contact without a UID one made from its values.
        for (ContactValues &v : result.contacts)
            if (v[InfoType::Uid].isEmpty())
                v[InfoType::Uid] = contentContactUid(v);
        return std::move(result.contacts);
    }
    VCardReadResult result = readVCardFiles({path});
    *warnings = result.warnings;
    return std::move(result.contacts);
}

struct GoldenOutput {
    const char *suffix;
    std::function<bool(QIODevice *, const QVector<ContactValues> &, QChar)> write;
};

QStringList listNames(const QVector<ContactValues> &contacts)
{
    QStringList names;
    for (const ContactValues &v : contacts)
        names.append(displayName(v));
    return names;
}

const GoldenOutput kOutputs[] = {
    {".expected-2.1.vcf", [](QIODevice *d, const QVector<ContactValues> &c,
                             QChar) { return writeVCard(d, c, VCardVersion::V21); }},
    {".expected-3.0.vcf", [](QIODevice *d, const QVector<ContactValues> &c,
                             QChar) { return writeVCard(d, c, VCardVersion::V30); }},
    {".expected-4.0.vcf", [](QIODevice *d, const QVector<ContactValues> &c,
                             QChar) { return writeVCard(d, c, VCardVersion::V40); }},
    {".expected.csv", [](QIODevice *d, const QVector<ContactValues> &c,
                         QChar separator) { return writeCsv(d, c, listNames(c), separator); }},
};

QByteArray written(const GoldenOutput &output, const QVector<ContactValues> &contacts,
                   QChar separator)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(output.write(&buffer, contacts, separator));
    return buffer.data();
}

} // namespace

TEST(GoldenFilesTest, ReadAndWrittenInEveryFormat)
{
    const bool update = qEnvironmentVariableIsSet("PENNACARD_UPDATE_GOLDEN");
    const QStringList inputs = goldenInputs();
    ASSERT_GE(inputs.size(), 18) << goldenDir().toStdString();
    for (const QString &input : inputs) {
        SCOPED_TRACE(input.toStdString());
        const QChar separator = separatorFor(input);
        QStringList warnings;
        const QVector<ContactValues> contacts = readAny(input, separator, &warnings);
        ASSERT_TRUE(warnings.isEmpty()) << warnings.join(' ').toStdString();
        const QString stem = input.left(input.lastIndexOf(u'.'));
        for (const GoldenOutput &output : kOutputs) {
            const QByteArray bytes = written(output, contacts, separator);
            const QString expectedPath = stem + QLatin1String(output.suffix);
            if (update) {
                QFile file(expectedPath);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    << expectedPath.toStdString();
                file.write(bytes);
                continue;
            }
            const std::string difference = firstDifference(expectedPath, bytes);
            EXPECT_TRUE(difference.empty()) << difference;
        }
    }
}

// Export, import into a fresh book, export again: the two files are the same bytes, in
// every version and as CSV. A card written twice is written the same.
TEST(GoldenFilesTest, AnExportReadBackIsWrittenTheSame)
{
    for (const QString &input : goldenInputs()) {
        // Its first record is "Nachname;Vorname", words the CSV header maps know: read
        // back, our export of it starts with what is taken for a header.
        if (input.endsWith(QLatin1String("/semicolons.csv")))
            continue;
        const QString stem = input.left(input.lastIndexOf(u'.'));
        const QChar separator = separatorFor(input);
        for (const GoldenOutput &output : kOutputs) {
            const QString path = stem + QLatin1String(output.suffix);
            SCOPED_TRACE(path.toStdString());
            QStringList warnings;
            const QVector<ContactValues> again = readAny(path, separator, &warnings);
            const QByteArray bytes = written(output, again, separator);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const std::string difference = firstDifference(path, bytes);
            EXPECT_TRUE(difference.empty()) << difference;
        }
    }
}
