// Golden files: each input in tests/data/golden is read as the import reads it
// and written as the export writes it, in every vCard version and as CSV; the
// output must match the expected file beside the input line by line. A failure
// names the file and its first differing line.
//
// After an intended change of the output, run the test once with
// PENNACARD_UPDATE_GOLDEN=1 to rewrite the expected files, then read the diff.
#include "browse/ContactList.h"
#include "csv/CsvReader.h"
#include "csv/CsvWriter.h"
#include "testconfig.h"
#include "vcard/VCardReader.h"
#include "vcard/VCardWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace
{

QString goldenDir()
{
    return QStringLiteral(PENNACARD_TEST_DATA_DIR "/golden");
}

struct GoldenCase {
    const char *input;
    QChar separator; // the list separator of the CSV import and export
};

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

} // namespace

TEST(GoldenFilesTest, ReadAndWrittenInEveryFormat)
{
    const GoldenCase cases[] = {
        {"v21-quoted-printable.vcf", u','}, {"v30-folded-escapes.vcf", u','},
        {"v40-data-photo.vcf", u','},       {"utf16-bom.vcf", u','},
        {"windows-1252.vcf", u','},         {"multiline-notes.vcf", u','},
        {"yearless-birthday.vcf", u','},    {"phones-emails-types.vcf", u';'},
        {"empty-card.vcf", u','},           {"quotes-and-breaks.csv", u','},
        {"semicolons.csv", u';'},
    };
    const bool update = qEnvironmentVariableIsSet("PENNACARD_UPDATE_GOLDEN");
    const QDir dir(goldenDir());
    ASSERT_TRUE(dir.exists()) << goldenDir().toStdString();
    for (const GoldenCase &c : cases) {
        const QString input = dir.filePath(QString::fromLatin1(c.input));
        SCOPED_TRACE(input.toStdString());
        QVector<ContactValues> contacts;
        QStringList warnings;
        if (input.endsWith(QLatin1String(".csv"))) {
            CsvReadResult result = readCsvFile(input, c.separator);
            contacts = std::move(result.contacts);
            warnings = result.warnings;
        } else {
            VCardReadResult result = readVCardFiles({input});
            contacts = std::move(result.contacts);
            warnings = result.warnings;
        }
        ASSERT_TRUE(warnings.isEmpty()) << warnings.join(' ').toStdString();
        // The export writes each contact with its name as the list shows it.
        QStringList fullNames;
        for (const ContactValues &v : std::as_const(contacts))
            fullNames.append(composeDisplayName(v[InfoType::FirstName], v[InfoType::MiddleName],
                                                v[InfoType::LastName]));

        const QString stem = input.left(input.lastIndexOf(u'.'));
        const struct {
            QString suffix;
            std::function<bool(QIODevice *)> write;
        } outputs[] = {
            {".expected-2.1.vcf",
             [&](QIODevice *d) { return writeVCard(d, contacts, VCardVersion::V21); }},
            {".expected-3.0.vcf",
             [&](QIODevice *d) { return writeVCard(d, contacts, VCardVersion::V30); }},
            {".expected-4.0.vcf",
             [&](QIODevice *d) { return writeVCard(d, contacts, VCardVersion::V40); }},
            {".expected.csv",
             [&](QIODevice *d) { return writeCsv(d, contacts, fullNames, c.separator); }},
        };
        for (const auto &output : outputs) {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(output.write(&buffer));
            const QString expectedPath = stem + output.suffix;
            if (update) {
                QFile file(expectedPath);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    << expectedPath.toStdString();
                file.write(buffer.data());
                continue;
            }
            const std::string difference = firstDifference(expectedPath, buffer.data());
            EXPECT_TRUE(difference.empty()) << difference;
        }
    }
}
