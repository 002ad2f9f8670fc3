// The vCard writer: whole cards byte for byte in each version, and its rules one by one.
#include "vcard/VCardWriter.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

QByteArray cardBytes(const QVector<ContactValues> &contacts, const QStringList &fullNames,
                     VCardVersion version)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(writeVCard(&buffer, contacts, fullNames, version));
    return buffer.data();
}

// The entries of written cards: one per property, a folded photo block or a
// quoted-printable value with soft breaks in one entry with its CR LFs inside.
QStringList entriesOf(const QByteArray &bytes)
{
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1String("\r\n"));
    EXPECT_TRUE(lines.last().isEmpty()) << "the last line ends with CR LF";
    lines.removeLast();
    // A property starts with its upper-case name; anything else continues the one before.
    static const QRegularExpression propertyStart(QStringLiteral("^[A-Z][A-Z0-9-]*[;:]"));
    QStringList entries;
    for (const QString &line : std::as_const(lines)) {
        if (!entries.isEmpty() && !propertyStart.match(line).hasMatch())
            entries.last() += QLatin1String("\r\n") + line;
        else
            entries.append(line);
    }
    return entries;
}

QStringList card(const ContactValues &v, const QString &fullName, VCardVersion version)
{
    return entriesOf(cardBytes({v}, {fullName}, version));
}

// The one entry of a card that starts with prefix, or "<none>".
std::string lineStartingWith(const QStringList &entries, const QString &prefix)
{
    for (const QString &e : entries)
        if (e.startsWith(prefix))
            return e.toStdString();
    return "<none>";
}

const QString kA12 = QStringLiteral("Ä").repeated(12);
const QString kQp = QStringLiteral(";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:");

ContactValues fullContact()
{
    ContactValues v;
    v[InfoType::FirstName] = QStringLiteral("Hans");
    v[InfoType::MiddleName] = kA12;
    v[InfoType::LastName] = QStringLiteral("Müller");
    v[InfoType::Phone1] = QStringLiteral("+49 170 1234567");
    v[InfoType::Phone2] = QStringLiteral("030 1234 ");
    v[InfoType::Phone3] = QStringLiteral("0301234");
    v[InfoType::Email1] = QStringLiteral("hans@example.org");
    v[InfoType::Email3] = QStringLiteral(".hans@example.org");
    v[InfoType::Organization] = QStringLiteral("Acme, Inc.; Sales");
    v[InfoType::Address] = QStringLiteral(";;Hauptstr. 1;Berlin;;10115;Germany");
    v[InfoType::Birthday] = QStringLiteral("17.05.1980");
    v[InfoType::Website] = QStringLiteral("https://example.org/") + QString(60, QLatin1Char('a'));
    v[InfoType::Notes] = QStringLiteral("first line\r\nC:\\new, x; y\r\n");
    v[InfoType::Photo] = QString(76, QLatin1Char('A')) + QStringLiteral("\r\nBBBB==");
    return v;
}

const QString kFullName = QStringLiteral("Hans ") + kA12 + QStringLiteral(" Müller");
const QString kPhoto = QStringLiteral("PHOTO;ENCODING=BASE64;JPEG:") +
                       QString(76, QLatin1Char('A')) + QStringLiteral("\r\n BBBB==");
const QString kUrl = QStringLiteral("https://example.org/") + QString(60, QLatin1Char('a'));

TEST(VCardWriterTest, WholeCardVersion21)
{
    const QStringList expected = {
        QStringLiteral("BEGIN:VCARD"),
        QStringLiteral("VERSION:2.1"),
        QStringLiteral("N:Müller;Hans;") + kA12 + QStringLiteral(";;"),
        QStringLiteral("FN:") + kFullName,
        QStringLiteral("TEL;CELL:+49 170 1234567"),
        QStringLiteral("TEL;HOME:030 1234 "),
        QStringLiteral("TEL;WORK:0301234"),
        QStringLiteral("EMAIL:hans@example.org"),
        QStringLiteral("EMAIL:.hans@example.org"),
        QStringLiteral("ORG:Acme, Inc.; Sales"),
        QStringLiteral("ADR:;;Hauptstr. 1;Berlin;;10115;Germany"),
        QStringLiteral("BDAY:17.05.1980"),
        QStringLiteral("URL:") + kUrl,
        QStringLiteral("NOTE") + kQp + QStringLiteral("first line=0D=0AC:\\new, x; y"),
        kPhoto,
        QStringLiteral("END:VCARD"),
    };
    EXPECT_EQ(toStd(card(fullContact(), kFullName, VCardVersion::V21)), toStd(expected));
}

TEST(VCardWriterTest, WholeCardVersion30)
{
    const QStringList expected = {
        QStringLiteral("BEGIN:VCARD"),
        QStringLiteral("VERSION:3.0"),
        // The soft break after the middle name's last byte is no part of the value.
        QStringLiteral("N") + kQp + QStringLiteral("M=C3=BCller;Hans;") +
            QStringLiteral("=C3=84").repeated(12) + QStringLiteral(";;"),
        QStringLiteral("FN") + kQp + QStringLiteral("Hans ") +
            QStringLiteral("=C3=84").repeated(11) + QStringLiteral("=\r\n=C3=84 M=C3=BCller"),
        QStringLiteral("TEL;TYPE=CELL") + kQp + QStringLiteral("+49 170 1234567"),
        QStringLiteral("TEL;TYPE=HOME") + kQp + QStringLiteral("030 1234=20"),
        QStringLiteral("TEL;TYPE=WORK") + kQp + QStringLiteral("0301234"),
        QStringLiteral("EMAIL") + kQp + QStringLiteral("hans@example.org"),
        QStringLiteral("EMAIL") + kQp + QStringLiteral("=2Ehans@example.org"),
        QStringLiteral("ORG") + kQp + QStringLiteral("Acme\\, Inc.\\; Sales"),
        QStringLiteral("ADR") + kQp + QStringLiteral(";;Hauptstr. 1;Berlin;;10115;Germany"),
        QStringLiteral("BDAY") + kQp + QStringLiteral("17.05.1980"),
        QStringLiteral("URL") + kQp + kUrl.left(70) + QStringLiteral("=\r\n") + kUrl.mid(70),
        QStringLiteral("NOTE") + kQp + QStringLiteral("first line\\nC:\\\\new\\, x\\; y"),
        kPhoto,
        QStringLiteral("END:VCARD"),
    };
    EXPECT_EQ(toStd(card(fullContact(), kFullName, VCardVersion::V30)), toStd(expected));
}

TEST(VCardWriterTest, WholeCardVersion40)
{
    const QStringList expected = {
        QStringLiteral("BEGIN:VCARD"),
        QStringLiteral("VERSION:4.0"),
        QStringLiteral("N:Müller;Hans;") + kA12 + QStringLiteral(";;"),
        QStringLiteral("FN:") + kFullName,
        QStringLiteral("TEL;TYPE=CELL:+49 170 1234567"),
        QStringLiteral("TEL;TYPE=HOME:030 1234 "),
        QStringLiteral("TEL;TYPE=WORK:0301234"),
        QStringLiteral("EMAIL;TYPE=OTHER;TYPE=INTERNET:hans@example.org"),
        QStringLiteral("EMAIL;TYPE=OTHER;TYPE=INTERNET:.hans@example.org"),
        QStringLiteral("ORG:Acme\\, Inc.\\; Sales"),
        QStringLiteral("ADR:;;Hauptstr. 1;Berlin;;10115;Germany"),
        QStringLiteral("BDAY:17.05.1980"),
        QStringLiteral("URL:") + kUrl,
        QStringLiteral("NOTE:first line\\nC:\\\\new\\, x\\; y"),
        kPhoto,
        QStringLiteral("END:VCARD"),
    };
    EXPECT_EQ(toStd(card(fullContact(), kFullName, VCardVersion::V40)), toStd(expected));
}

TEST(VCardWriterTest, ContactWithoutValuesStillGetsNameLines)
{
    struct Case {
        VCardVersion version;
        QStringList expected;
    } cases[] = {
        {VCardVersion::V21, {"BEGIN:VCARD", "VERSION:2.1", "N:;;;;", "FN:(Unnamed)", "END:VCARD"}},
        {VCardVersion::V30,
         {"BEGIN:VCARD", "VERSION:3.0", "N" + kQp + ";;;;", "FN" + kQp + "(Unnamed)", "END:VCARD"}},
        {VCardVersion::V40, {"BEGIN:VCARD", "VERSION:4.0", "N:;;;;", "FN:(Unnamed)", "END:VCARD"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        EXPECT_EQ(toStd(card(ContactValues(), QStringLiteral("(Unnamed)"), c.version)),
                  toStd(c.expected));
    }
    // An empty full name writes no FN line at all.
    EXPECT_EQ(lineStartingWith(card(ContactValues(), QString(), VCardVersion::V40), "FN"),
              "<none>");
}

TEST(VCardWriterTest, CardsFollowEachOtherInListOrder)
{
    const QStringList out =
        entriesOf(cardBytes({ContactValues(), ContactValues()},
                            {QStringLiteral("A"), QStringLiteral("B")}, VCardVersion::V40));
    ASSERT_EQ(out.size(), 10);
    EXPECT_EQ(out.at(3), QStringLiteral("FN:A"));
    EXPECT_EQ(out.at(8), QStringLiteral("FN:B"));
}

TEST(VCardWriterTest, Notes)
{
    struct Case {
        const char *name;
        QString notes;
        VCardVersion version;
        std::string expected; // the NOTE entry, or "<none>"
    } cases[] = {
        {"2.1 one line stays plain", "just one, line; \\", VCardVersion::V21,
         "NOTE:just one, line; \\"},
        {"2.1 one line plus a final break", "one\r\n", VCardVersion::V21, "NOTE:one"},
        {"2.1 three lines with an empty one", "a\r\n\r\nb", VCardVersion::V21,
         ("NOTE" + kQp + "a=0D=0A=0D=0Ab").toStdString()},
        {"2.1 lone LF and CR become CR LF", "a\nb\rc", VCardVersion::V21,
         ("NOTE" + kQp + "a=0D=0Ab=0D=0Ac").toStdString()},
        {"2.1 two final breaks lose one empty line", "a\n\n", VCardVersion::V21, "NOTE:a"},
        {"2.1 last line of blanks dropped, empty line before kept", "a\n\n \t\n", VCardVersion::V21,
         ("NOTE" + kQp + "a=0D=0A").toStdString()},
        {"3.0 joined by backslash-n and escaped", "C:\\new\r\nx,y;z", VCardVersion::V30,
         ("NOTE" + kQp + "C:\\\\new\\nx\\,y\\;z").toStdString()},
        {"3.0 umlaut encoded", "Grüße\nok", VCardVersion::V30,
         ("NOTE" + kQp + "Gr=C3=BC=C3=9Fe\\nok").toStdString()},
        {"4.0 empty middle line", "a\r\n\r\nb", VCardVersion::V40, "NOTE:a\\n\\nb"},
        {"4.0 escapes", "C:\\new, a;b", VCardVersion::V40, "NOTE:C:\\\\new\\, a\\;b"},
        {"only a line break: no note", "\r\n", VCardVersion::V40, "<none>"},
        {"only blanks: no note", "   ", VCardVersion::V21, "<none>"},
        {"only blanks: no note in 3.0", " \t ", VCardVersion::V30, "<none>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ContactValues v;
        v[InfoType::Notes] = c.notes;
        EXPECT_EQ(lineStartingWith(card(v, QStringLiteral("x"), c.version), QStringLiteral("NOTE")),
                  c.expected);
    }
}

TEST(VCardWriterTest, LongTwoOneNoteBreaksSoftlyAndNeverRaw)
{
    ContactValues v;
    v[InfoType::Notes] = QString(50, QLatin1Char('x')) + QStringLiteral("\n") +
                         QString(50, QLatin1Char('y')) + QStringLiteral("\n") + kA12;
    const QString note = QString::fromStdString(
        lineStartingWith(card(v, QStringLiteral("x"), VCardVersion::V21), QStringLiteral("NOTE")));
    const QString value = note.mid(note.indexOf(QLatin1Char(':')) + 1);
    const QStringList physical = value.split(QStringLiteral("\r\n"));
    ASSERT_GT(physical.size(), 1);
    for (qsizetype i = 0; i < physical.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(physical.at(i).size(), 73);
        if (i + 1 < physical.size()) {
            EXPECT_TRUE(physical.at(i).endsWith(QLatin1Char('='))); // only soft breaks
        }
    }
    EXPECT_FALSE(value.endsWith(QLatin1Char('=')));
}

TEST(VCardWriterTest, SingleLineValues)
{
    struct Case {
        const char *name;
        InfoType type;
        QString value;
        VCardVersion version;
        QString prefix;
        std::string expected;
    } cases[] = {
        {"line breaks in a value become spaces", InfoType::Organization, "Acme\r\nCorp\nX\rY",
         VCardVersion::V21, "ORG", "ORG:Acme Corp X Y"},
        {"line breaks before QP", InfoType::Website, "a\nb", VCardVersion::V30, "URL",
         ("URL" + kQp + "a b").toStdString()},
        {"2.1 is never escaped", InfoType::Organization, "A,B;C\\D", VCardVersion::V21, "ORG",
         "ORG:A,B;C\\D"},
        {"address keeps its separators", InfoType::Address, ";;Main St 1, Apt 2;Town\\X;;;",
         VCardVersion::V40, "ADR", "ADR:;;Main St 1\\, Apt 2;Town\\\\X;;;"},
        {"address in 3.0: escaped, then encoded", InfoType::Address, ";;Straße 1, b;;;;",
         VCardVersion::V30, "ADR", ("ADR" + kQp + ";;Stra=C3=9Fe 1\\, b;;;;").toStdString()},
        {"name part escaped", InfoType::LastName, "Doe, Jr.;x\\y", VCardVersion::V40,
         "N:", "N:Doe\\, Jr.\\;x\\\\y;;;;"},
        {"name part not escaped in 2.1", InfoType::LastName, "Doe, Jr.", VCardVersion::V21,
         "N:", "N:Doe, Jr.;;;;"},
        {"telephone not escaped", InfoType::Phone1, "1,2;3", VCardVersion::V40, "TEL",
         "TEL;TYPE=CELL:1,2;3"},
        {"3.0 soft break after the last byte is dropped", InfoType::Email1, kA12, VCardVersion::V30,
         "EMAIL", ("EMAIL" + kQp + QStringLiteral("=C3=84").repeated(12)).toStdString()},
        {"a value of blanks is present", InfoType::Birthday, " ", VCardVersion::V40, "BDAY",
         "BDAY: "},
        {"fifth e-mail", InfoType::Email5, "e5", VCardVersion::V21, "EMAIL", "EMAIL:e5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ContactValues v;
        v[c.type] = c.value;
        EXPECT_EQ(lineStartingWith(card(v, QStringLiteral("x"), c.version), c.prefix), c.expected);
    }

    ContactValues v;
    v[InfoType::FirstName] = QStringLiteral("x");
    EXPECT_EQ(lineStartingWith(card(v, QStringLiteral("A, B; C\\D\r\nE"), VCardVersion::V40), "FN"),
              "FN:A\\, B\\; C\\\\D E");
}

TEST(VCardWriterTest, PhotoBlockIsTheStoredTextFolded)
{
    struct Case {
        const char *name;
        QString photo;
        std::string expected;
    } cases[] = {
        {"one line", "QUJD", "PHOTO;ENCODING=BASE64;JPEG:QUJD"},
        {"trailing break trimmed", "QUJD\r\nREVG\r\n", "PHOTO;ENCODING=BASE64;JPEG:QUJD\r\n REVG"},
        {"empty lines stay empty", "QUJD\n\nREVG", "PHOTO;ENCODING=BASE64;JPEG:QUJD\r\n\r\n REVG"},
        {"random text written as stored", "not, a; photo\\",
         "PHOTO;ENCODING=BASE64;JPEG:not, a; photo\\"},
    };
    for (const VCardVersion version : {VCardVersion::V21, VCardVersion::V30, VCardVersion::V40}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ContactValues v;
            v[InfoType::Photo] = c.photo;
            const QStringList entries = card(v, QStringLiteral("x"), version);
            EXPECT_EQ(lineStartingWith(entries, QStringLiteral("PHOTO")), c.expected);
            EXPECT_EQ(entries.constLast(), QStringLiteral("END:VCARD"));
        }
    }
}

TEST(VCardWriterTest, FileBytesAreUtf8WithCrLfAfterEveryLine)
{
    EXPECT_TRUE(cardBytes({}, {}, VCardVersion::V40).isEmpty());
    ContactValues v;
    v[InfoType::LastName] = QStringLiteral("Müller");
    const QByteArray bytes = cardBytes({v}, {QStringLiteral("Müller")}, VCardVersion::V40);
    EXPECT_TRUE(bytes.startsWith("BEGIN:VCARD\r\nVERSION:4.0\r\nN:M\xC3\xBCller;;;;\r\n"))
        << bytes.constData();
    EXPECT_TRUE(bytes.endsWith("\r\nEND:VCARD\r\n")) << bytes.constData();
}

TEST(VCardWriterTest, FileGetsTheSameBytesAsABufferInMemory)
{
    // Past the size at which the writer hands its bytes to the device.
    QVector<ContactValues> contacts(3000);
    QStringList names;
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        contacts[i][InfoType::LastName] = QStringLiteral("Müller %1").arg(i);
        contacts[i][InfoType::Notes] = QStringLiteral("line one\r\nline two ").repeated(4);
        names.append(contacts[i][InfoType::LastName]);
    }
    for (const VCardVersion version : {VCardVersion::V21, VCardVersion::V30, VCardVersion::V40}) {
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(writeVCard(&file, contacts, names, version));
        file.seek(0);
        EXPECT_EQ(file.readAll(), cardBytes(contacts, names, version));
    }
}

TEST(VCardWriterTest, DeviceThatTakesNothingFails)
{
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_FALSE(
        writeVCard(&readOnly, {ContactValues()}, {QStringLiteral("A")}, VCardVersion::V21));
}

} // namespace
