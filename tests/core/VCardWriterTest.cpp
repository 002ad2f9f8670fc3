// The vCard writer: whole cards byte for byte in each version, and its rules one by one.
#include "vcard/VCardWriter.h"
#include "TestSupport.h"
#include "VCardTestSupport.h"
#include "contact/PhotoCodec.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Writes the contacts to an in-memory buffer and returns all its bytes, so tests can compare exact
// output; a failed write is recorded as a test failure, but whatever bytes were written are still
// returned.
QByteArray cardBytes(const QVector<ContactValues> &contacts, VCardVersion version)
{
    QBuffer buffer;
    // The buffer must be open for writing before writeVCard gets it; DeviceThatTakesNothingFails
    // shows that a device opened read-only makes the write report false.
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(writeVCard(&buffer, contacts, version));
    return buffer.data();
}

// The entries of written cards: one per property, a folded photo block or a
// quoted-printable value with soft breaks in one entry with its CR LFs inside.
QStringList entriesOf(const QByteArray &bytes)
{
    // Splitting "A\r\nB\r\n" gives "A", "B" and an empty third part; removing that empty part
    // leaves only real lines.
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1String("\r\n"));
    EXPECT_TRUE(lines.last().isEmpty()) << "the last line ends with CR LF";
    lines.removeLast();
    // A property starts with its upper-case name; anything else continues the one before.
    static const QRegularExpression propertyStart(QStringLiteral("^[A-Z][A-Z0-9-]*[;:]"));
    QStringList entries;
    for (const QString &line : std::as_const(lines)) {
        // The first line always opens an entry, even if it fails the pattern. After that, a folded
        // line starting with a blank, an empty base64 line or a quoted-printable continuation
        // joins the previous entry with its CR LF put back, so expected strings can spell folds as
        // "\r\n ".
        if (!entries.isEmpty() && !propertyStart.match(line).hasMatch())
            entries.last() += QLatin1String("\r\n") + line;
        else
            entries.append(line);
    }
    return entries;
}

// The entries of a single card, written alone in the given version.
QStringList card(const ContactValues &v, VCardVersion version)
{
    return entriesOf(cardBytes({v}, version));
}

// The one entry of a card that starts with prefix, or "<none>".
std::string lineStartingWith(const QStringList &entries, const QString &prefix)
{
    // Returns the first match in card order, so the prefix must tell properties apart. Tests pass
    // "N:" or "N;" rather than "N" because NOTE also starts with N, and "TEL" or "EMAIL" find only
    // the first of several.
    for (const QString &e : entries)
        if (e.startsWith(prefix))
            return e.toStdString();
    // No written entry equals this sentinel, so an absent property shows up as a readable
    // mismatch.
    return "<none>";
}

// Twelve two-byte UTF-8 characters, 24 octets in all: enough to make 2.1 add CHARSET=UTF-8 and to
// test lengths with non-ASCII text.
const QString kA12 = QStringLiteral("Ä").repeated(12);
// Enough of each image for its signature; 84 bytes are two stored lines of base64.
const QByteArray kJpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(80, 'j');
// Also 84 bytes, so its base64 is 112 characters like the JPEG's; the two fold at different
// offsets only because their PHOTO prefixes differ in length.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(76, 'p');
// 26 bytes give 36 base64 characters, short enough that every version writes the GIF on one line.
const QByteArray kGif = QByteArray("GIF89a") + QByteArray(20, 'g');
// The parameters 2.1 writes before a note value that keeps more than one line; tests put "NOTE" in
// front of it and the encoded text after it.
const QString kQp = QStringLiteral(";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:");

// Puts a value in most fields, so that each version's escaping, charset, birthday, folding and
// photo rules all show in one card. Email2 and the other unset fields write no line.
ContactValues fullContact()
{
    ContactValues v;
    v[InfoType::FirstName] = QStringLiteral("Hans");
    v[InfoType::MiddleName] = kA12;
    v[InfoType::LastName] = QStringLiteral("Müller");
    v[InfoType::Phone1] = QStringLiteral("+49 170 1234567");
    // The trailing blank stays in the expected TEL line in every version, so phone values are
    // written untrimmed.
    v[InfoType::Phone2] = QStringLiteral("030 1234 ");
    v[InfoType::Phone3] = QStringLiteral("0301234");
    v[InfoType::Email1] = QStringLiteral("hans@example.org");
    v[InfoType::Email3] = QStringLiteral(".hans@example.org");
    // Holds both separators: 2.1 escapes only the ";", while 3.0 and 4.0 escape the "," as well.
    v[InfoType::Organization] = QStringLiteral("Acme, Inc.; Sales");
    v[InfoType::Address] = QStringLiteral(";;Hauptstr. 1;Berlin;;10115;Germany");
    // Stored day-first with dots; every version writes it as 1980-05-17.
    v[InfoType::Birthday] = QStringLiteral("17.05.1980");
    // 20 + 60 = 80 characters, so "URL:" plus the value is 84 octets. It stays unfolded in 2.1 and
    // is cut after 71 value characters in 3.0 and 4.0.
    v[InfoType::Website] = QStringLiteral("https://example.org/") + QString(60, QLatin1Char('a'));
    // Two lines remain once the trailing break is dropped. 2.1 therefore switches to
    // quoted-printable with =0D=0A, while 3.0 and 4.0 join the lines with \n and escape the
    // backslash, comma and semicolon.
    v[InfoType::Notes] = QStringLiteral("first line\r\nC:\\new, x; y\r\n");
    v[InfoType::Photo] = photoValueFromBytes(kJpeg);
    return v;
}

// FN is the three names joined by single blanks.
const QString kFullName = QStringLiteral("Hans ") + kA12 + QStringLiteral(" Müller");
const QString kJpegBase64 = QString::fromLatin1(kJpeg.toBase64());
const QString kUrl = QStringLiteral("https://example.org/") + QString(60, QLatin1Char('a'));

// Property order is the same in every version: N, FN, phones by slot, e-mails, ORG, ADR, BDAY,
// URL, NOTE, PHOTO. In 2.1 only non-ASCII values name their charset, plain lines are not folded by
// length (the URL line is 84 octets), and the photo keeps its stored 76-character lines, each
// continuation led by a blank.
TEST(VCardWriterTest, WholeCardVersion21)
{
    const QStringList expected = {
        QStringLiteral("BEGIN:VCARD"),
        QStringLiteral("VERSION:2.1"),
        QStringLiteral("N;CHARSET=UTF-8:Müller;Hans;") + kA12 + QStringLiteral(";;"),
        QStringLiteral("FN;CHARSET=UTF-8:") + kFullName,
        QStringLiteral("TEL;CELL:+49 170 1234567"),
        QStringLiteral("TEL;HOME:030 1234 "),
        QStringLiteral("TEL;WORK:0301234"),
        QStringLiteral("EMAIL:hans@example.org"),
        QStringLiteral("EMAIL:.hans@example.org"),
        // Inside ORG a ";" parts the company from its unit: 2.1 escapes it there.
        QStringLiteral("ORG:Acme, Inc.\\; Sales"),
        QStringLiteral("ADR:;;Hauptstr. 1;Berlin;;10115;Germany"),
        QStringLiteral("BDAY:1980-05-17"),
        QStringLiteral("URL:") + kUrl,
        QStringLiteral("NOTE") + kQp + QStringLiteral("first line=0D=0AC:\\new, x; y"),
        QStringLiteral("PHOTO;ENCODING=BASE64;TYPE=JPEG:") + kJpegBase64.left(76) +
            QStringLiteral("\r\n ") + kJpegBase64.mid(76),
        QStringLiteral("END:VCARD"),
    };
    EXPECT_EQ(toStd(card(fullContact(), VCardVersion::V21)), toStd(expected));
}

TEST(VCardWriterTest, WholeCardVersion30)
{
    // Plain UTF-8 with the escapes of text values; lines longer than 75 octets folded.
    const QString photo = QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:") + kJpegBase64;
    // The photo line is 27 + 112 = 139 octets, so it folds once at 75, leaving 64 characters
    // behind the continuation's blank.
    const QStringList expected = {
        QStringLiteral("BEGIN:VCARD"),
        QStringLiteral("VERSION:3.0"),
        QStringLiteral("N:Müller;Hans;") + kA12 + QStringLiteral(";;"),
        QStringLiteral("FN:") + kFullName,
        QStringLiteral("TEL;TYPE=CELL:+49 170 1234567"),
        QStringLiteral("TEL;TYPE=HOME:030 1234 "),
        QStringLiteral("TEL;TYPE=WORK:0301234"),
        QStringLiteral("EMAIL:hans@example.org"),
        QStringLiteral("EMAIL:.hans@example.org"),
        QStringLiteral("ORG:Acme\\, Inc.\\; Sales"),
        QStringLiteral("ADR:;;Hauptstr. 1;Berlin;;10115;Germany"),
        QStringLiteral("BDAY:1980-05-17"),
        QStringLiteral("URL:") + kUrl.left(71) + QStringLiteral("\r\n ") + kUrl.mid(71),
        QStringLiteral("NOTE:first line\\nC:\\\\new\\, x\\; y"),
        photo.left(75) + QStringLiteral("\r\n ") + photo.mid(75),
        QStringLiteral("END:VCARD"),
    };
    EXPECT_EQ(toStd(card(fullContact(), VCardVersion::V30)), toStd(expected));
}

// Identical to the 3.0 card except for VERSION and PHOTO. In 4.0 the photo becomes a data URI
// carrying its media type instead of ENCODING and TYPE parameters.
TEST(VCardWriterTest, WholeCardVersion40)
{
    // A 29-octet prefix plus 112 base64 characters, so again exactly one fold at 75.
    const QString photo = QStringLiteral("PHOTO:data:image/jpeg;base64,") + kJpegBase64;
    const QStringList expected = {
        QStringLiteral("BEGIN:VCARD"),
        QStringLiteral("VERSION:4.0"),
        QStringLiteral("N:Müller;Hans;") + kA12 + QStringLiteral(";;"),
        QStringLiteral("FN:") + kFullName,
        QStringLiteral("TEL;TYPE=CELL:+49 170 1234567"),
        QStringLiteral("TEL;TYPE=HOME:030 1234 "),
        QStringLiteral("TEL;TYPE=WORK:0301234"),
        QStringLiteral("EMAIL:hans@example.org"),
        QStringLiteral("EMAIL:.hans@example.org"),
        QStringLiteral("ORG:Acme\\, Inc.\\; Sales"),
        QStringLiteral("ADR:;;Hauptstr. 1;Berlin;;10115;Germany"),
        QStringLiteral("BDAY:1980-05-17"),
        QStringLiteral("URL:") + kUrl.left(71) + QStringLiteral("\r\n ") + kUrl.mid(71),
        QStringLiteral("NOTE:first line\\nC:\\\\new\\, x\\; y"),
        photo.left(75) + QStringLiteral("\r\n ") + photo.mid(75),
        QStringLiteral("END:VCARD"),
    };
    EXPECT_EQ(toStd(card(fullContact(), VCardVersion::V40)), toStd(expected));
}

TEST(VCardWriterTest, ContactWithoutValuesStillGetsNameLines)
{
    // The list's caption is no name: an empty FN is the honest one.
    struct Case {
        VCardVersion version;
        QStringList expected;
    } cases[] = {
        {VCardVersion::V21, {"BEGIN:VCARD", "VERSION:2.1", "N:;;;;", "FN:", "END:VCARD"}},
        {VCardVersion::V30, {"BEGIN:VCARD", "VERSION:3.0", "N:;;;;", "FN:", "END:VCARD"}},
        // 4.0 needs no N.
        {VCardVersion::V40, {"BEGIN:VCARD", "VERSION:4.0", "FN:", "END:VCARD"}},
    };
    for (const Case &c : cases) {
        // The cast gives the failure message a number that says which version failed.
        SCOPED_TRACE(static_cast<int>(c.version));
        EXPECT_EQ(toStd(card(ContactValues(), c.version)), toStd(c.expected));
    }
    // A named contact's FN is its names, without a blank at either end.
    ContactValues named;
    named[InfoType::LastName] = QStringLiteral("Doe");
    // With only a last name set, FN is "Doe": the empty first and middle names add no blanks on
    // either side.
    EXPECT_EQ(lineStartingWith(card(named, VCardVersion::V40), "FN"), "FN:Doe");
}

// When no name is given, FN falls back in this order: any non-blank name first, then the
// organisation, then the lowest-numbered e-mail, then the lowest-numbered phone.
TEST(VCardWriterTest, NamelessContactIsNamedByOrganisationEmailOrPhone)
{
    struct Case {
        const char *name;
        std::vector<std::pair<InfoType, QString>> values;
        VCardVersion version;
        std::string expected;
    } cases[] = {
        {"organisation first",
         {{InfoType::Organization, "Acme, Inc."},
          {InfoType::Email1, "a@example.org"},
          {InfoType::Phone1, "1"}},
         VCardVersion::V40,
         "FN:Acme\\, Inc."},
        {"organisation in 2.1 unescaped",
         {{InfoType::Organization, "Acme, Inc."}},
         VCardVersion::V21,
         "FN:Acme, Inc."},
        {"first e-mail when no organisation",
         {{InfoType::Email3, "c@example.org"},
          {InfoType::Email2, "b@example.org"},
          {InfoType::Phone1, "1"}},
         VCardVersion::V30,
         "FN:b@example.org"},
        {"first phone when no e-mail",
         {{InfoType::Phone3, "333"}, {InfoType::Phone2, "222"}},
         VCardVersion::V21,
         "FN:222"},
        {"blank names count as none",
         {{InfoType::FirstName, "  "}, {InfoType::Phone1, "1"}},
         VCardVersion::V40,
         "FN:1"},
        {"non-ASCII organisation in 2.1 says its charset",
         {{InfoType::Organization, "Müller AG"}},
         VCardVersion::V21,
         "FN;CHARSET=UTF-8:Müller AG"},
        {"a name wins over the organisation",
         {{InfoType::MiddleName, "M"}, {InfoType::Organization, "Acme"}},
         VCardVersion::V40,
         "FN:M"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ContactValues v;
        // Values are set in list order. Some cases list a later slot first, showing that the
        // fallback goes by slot number: Email2 wins over Email3.
        for (const auto &[type, value] : c.values)
            v[type] = value;
        // The list gives "(Unnamed)" to a contact without names, "M" to the named one.
        const QString listName =
            v[InfoType::MiddleName].isEmpty() ? QStringLiteral("(Unnamed)") : QStringLiteral("M");
        // FN is escaped like other text in 3.0 and 4.0 but written as is in 2.1, where a non-ASCII
        // organisation also brings CHARSET=UTF-8.
        EXPECT_EQ(lineStartingWith(card(v, c.version), QStringLiteral("FN")), c.expected);
    }
}

TEST(VCardWriterTest, CardsFollowEachOtherInListOrder)
{
    ContactValues a;
    a[InfoType::FirstName] = QStringLiteral("A");
    ContactValues b;
    b[InfoType::FirstName] = QStringLiteral("B");
    // A 4.0 card for a contact with only a first name has five entries (BEGIN, VERSION, N, FN,
    // END). Two cards therefore make ten, with the FN lines at indexes 3 and 8.
    const QStringList out = entriesOf(cardBytes({a, b}, VCardVersion::V40));
    ASSERT_EQ(out.size(), 10);
    EXPECT_EQ(out.at(3), QStringLiteral("FN:A"));
    EXPECT_EQ(out.at(8), QStringLiteral("FN:B"));
}

// Trailing breaks and trailing lines of blanks are dropped before the remaining lines are counted.
// In 2.1 a single line stays plain and unescaped, while more lines become quoted-printable with
// each break as =0D=0A. A note that is empty after trimming writes no NOTE at all.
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
        {"2.1 blank lines and blanks at the end dropped", "a\n\n \t\n", VCardVersion::V21,
         "NOTE:a"},
        {"3.0 joined by backslash-n and escaped", "C:\\new\r\nx,y;z", VCardVersion::V30,
         "NOTE:C:\\\\new\\nx\\,y\\;z"},
        {"3.0 umlaut as plain UTF-8", "Grüße\nok", VCardVersion::V30, "NOTE:Grüße\\nok"},
        {"2.1 one non-ASCII line says its charset", "Grüße", VCardVersion::V21,
         "NOTE;CHARSET=UTF-8:Grüße"},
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
        EXPECT_EQ(lineStartingWith(card(v, c.version), QStringLiteral("NOTE")), c.expected);
    }
}

// Three lines of 50, 50 and 12 two-byte characters. Quoted-printable turns each Ä into =C3=84 and
// each break into =0D=0A, about 184 encoded characters, which must spread over several physical
// lines.
TEST(VCardWriterTest, LongTwoOneNoteBreaksSoftlyAndNeverRaw)
{
    ContactValues v;
    v[InfoType::Notes] = QString(50, QLatin1Char('x')) + QStringLiteral("\n") +
                         QString(50, QLatin1Char('y')) + QStringLiteral("\n") + kA12;
    const QString note = QString::fromStdString(
        lineStartingWith(card(v, VCardVersion::V21), QStringLiteral("NOTE")));
    // Everything after the first colon, which closes the parameter list; neither the parameters
    // nor this value contain another colon.
    const QString value = note.mid(note.indexOf(QLatin1Char(':')) + 1);
    const QStringList physical = value.split(QStringLiteral("\r\n"));
    ASSERT_GT(physical.size(), 1);
    for (qsizetype i = 0; i < physical.size(); ++i) {
        SCOPED_TRACE(i);
        // 73 bounds every physical piece of the value, with its soft-break "=" counted.
        EXPECT_LE(physical.at(i).size(), 73);
        if (i + 1 < physical.size()) {
            EXPECT_TRUE(physical.at(i).endsWith(QLatin1Char('='))); // only soft breaks
        }
    }
    // The last piece must not end with a soft break, or the value would run on into the next
    // property.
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
        {"line breaks in 3.0", InfoType::Website, "a\nb", VCardVersion::V30, "URL", "URL:a b"},
        {"2.1 escapes only the ; of a structured value", InfoType::Organization, "A,B;C\\D",
         VCardVersion::V21, "ORG", "ORG:A,B\\;C\\D"},
        {"address keeps its separators", InfoType::Address, ";;Main St 1, Apt 2;Town\\X;;;",
         VCardVersion::V40, "ADR", "ADR:;;Main St 1\\, Apt 2;Town\\\\X;;;"},
        {"address in 3.0: escaped, plain UTF-8", InfoType::Address, ";;Straße 1, b;;;;",
         VCardVersion::V30, "ADR", "ADR:;;Straße 1\\, b;;;;"},
        {"address in 2.1 says its charset", InfoType::Address, ";;Straße 1;;;;", VCardVersion::V21,
         "ADR", "ADR;CHARSET=UTF-8:;;Straße 1;;;;"},
        {"name part escaped", InfoType::LastName, "Doe, Jr.;x\\y", VCardVersion::V40,
         "N:", "N:Doe\\, Jr.\\;x\\\\y;;;;"},
        {"2.1 name part: comma as is", InfoType::LastName, "Doe, Jr.", VCardVersion::V21,
         "N:", "N:Doe, Jr.;;;;"},
        {"2.1 name part: semicolon escaped", InfoType::FirstName, "Ann;Lee\\x", VCardVersion::V21,
         "N:", "N:;Ann\\;Lee\\x;;;"},
        {"2.1 non-ASCII name says its charset", InfoType::MiddleName, "Jörg", VCardVersion::V21,
         "N;", "N;CHARSET=UTF-8:;;Jörg;;"},
        {"2.1 ASCII phone has no charset", InfoType::Phone2, "+1 555", VCardVersion::V21, "TEL",
         "TEL;HOME:+1 555"},
        {"2.1 non-ASCII e-mail says its charset", InfoType::Email1, "jörg@例え.jp",
         VCardVersion::V21, "EMAIL", "EMAIL;CHARSET=UTF-8:jörg@例え.jp"},
        {"telephone not escaped", InfoType::Phone1, "1,2;3", VCardVersion::V40, "TEL",
         "TEL;TYPE=CELL:1,2;3"},
        {"3.0 has no quoted-printable", InfoType::Email1, kA12, VCardVersion::V30, "EMAIL",
         ("EMAIL:" + kA12).toStdString()},
        {"fifth e-mail", InfoType::Email5, "e5", VCardVersion::V21, "EMAIL", "EMAIL:e5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ContactValues v;
        v[c.type] = c.value;
        // The prefix keeps N apart from NOTE: "N:" for plain lines, and "N;" where 2.1 adds its
        // charset parameter.
        EXPECT_EQ(lineStartingWith(card(v, c.version), c.prefix), c.expected);
    }

    // FN escapes the joined names as one text value: "A, B; C\D" and "E" give "A\, B\; C\\D E" in
    // 4.0.
    ContactValues v;
    v[InfoType::FirstName] = QStringLiteral("A, B; C\\D");
    v[InfoType::LastName] = QStringLiteral("E");
    EXPECT_EQ(lineStartingWith(card(v, VCardVersion::V40), "FN"), "FN:A\\, B\\; C\\\\D E");
}

// 2.1 keeps the stored base64 lines (an empty one without a blank), 3.0 joins them and refolds at
// 75 octets, and 4.0 makes a data URI. The type comes from the image signature; bytes without a
// known signature get no TYPE in 2.1 and 3.0, and application/octet-stream in 4.0.
TEST(VCardWriterTest, PhotoInEachVersionsFormWithItsRealType)
{
    // In 3.0 the PNG's base64 folds after 49 characters, because the 26-octet prefix fills the
    // rest of the 75 octets. In 4.0 it folds after 47, behind a 28-octet data-URI prefix.
    const QString png = QString::fromLatin1(kPng.toBase64());
    const QString gif = QString::fromLatin1(kGif.toBase64());
    struct Case {
        const char *name;
        QString photo;
        VCardVersion version;
        QString expected; // the PHOTO entry, folded lines joined by CR LF
    } cases[] = {
        {"2.1 JPEG", photoValueFromBytes(kJpeg), VCardVersion::V21,
         "PHOTO;ENCODING=BASE64;TYPE=JPEG:" + kJpegBase64.left(76) + "\r\n " + kJpegBase64.mid(76)},
        {"2.1 PNG", photoValueFromBytes(kPng), VCardVersion::V21,
         "PHOTO;ENCODING=BASE64;TYPE=PNG:" + png.left(76) + "\r\n " + png.mid(76)},
        {"2.1 GIF", photoValueFromBytes(kGif), VCardVersion::V21,
         "PHOTO;ENCODING=BASE64;TYPE=GIF:" + gif},
        {"2.1 empty stored lines stay empty", "QUJD\n\nREVG", VCardVersion::V21,
         "PHOTO;ENCODING=BASE64:QUJD\r\n\r\n REVG"},
        {"2.1 trailing break trimmed", "QUJD\r\nREVG\r\n", VCardVersion::V21,
         "PHOTO;ENCODING=BASE64:QUJD\r\n REVG"},
        {"3.0 PNG", photoValueFromBytes(kPng), VCardVersion::V30,
         "PHOTO;ENCODING=b;TYPE=PNG:" + png.left(49) + "\r\n " + png.mid(49)},
        {"3.0 GIF", photoValueFromBytes(kGif), VCardVersion::V30,
         "PHOTO;ENCODING=b;TYPE=GIF:" + gif},
        {"3.0 unknown bytes: no type", "QUJD\r\nREVG\r\n", VCardVersion::V30,
         "PHOTO;ENCODING=b:QUJDREVG"},
        {"4.0 PNG", photoValueFromBytes(kPng), VCardVersion::V40,
         "PHOTO:data:image/png;base64," + png.left(47) + "\r\n " + png.mid(47)},
        {"4.0 GIF", photoValueFromBytes(kGif), VCardVersion::V40,
         "PHOTO:data:image/gif;base64," + gif},
        {"4.0 unknown bytes", "QUJD", VCardVersion::V40,
         "PHOTO:data:application/octet-stream;base64,QUJD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ContactValues v;
        v[InfoType::Photo] = c.photo;
        const QStringList entries = card(v, c.version);
        EXPECT_EQ(lineStartingWith(entries, QStringLiteral("PHOTO")), c.expected.toStdString());
        // The folded photo block must still be followed by END:VCARD as an entry of its own, so no
        // continuation swallows it.
        EXPECT_EQ(entries.constLast(), QStringLiteral("END:VCARD"));
    }
}

// Dates in many typed forms come out as ISO dates, and year-less ones as --MMDD in 4.0 or --MM-DD
// in 3.0 and 2.1. A value that is no real date ("--02-30" but not "--02-29") becomes escaped
// VALUE=text in 4.0 and is written unchanged in 3.0 and 2.1. A lone blank still counts as a value.
TEST(VCardWriterTest, BirthdaysAsDatesEveryReaderTakes)
{
    struct Case {
        const char *name;
        QString stored;
        VCardVersion version;
        std::string expected;
    } cases[] = {
        {"ISO stays ISO", "1990-07-04", VCardVersion::V40, "BDAY:1990-07-04"},
        {"dotted day first", "4.7.1990", VCardVersion::V40, "BDAY:1990-07-04"},
        {"dotted day first in 3.0", "4.7.1990", VCardVersion::V30, "BDAY:1990-07-04"},
        {"dotted day first in 2.1", "4.7.1990", VCardVersion::V21, "BDAY:1990-07-04"},
        {"month name", "July 4, 1990", VCardVersion::V30, "BDAY:1990-07-04"},
        {"US slashes", "07/04/1990", VCardVersion::V21, "BDAY:1990-07-04"},
        {"eight digits", "19900704", VCardVersion::V40, "BDAY:1990-07-04"},
        {"blanks around", " 1990-07-04 ", VCardVersion::V40, "BDAY:1990-07-04"},
        {"year-less in 4.0", "--03-15", VCardVersion::V40, "BDAY:--0315"},
        {"year-less in 3.0", "--03-15", VCardVersion::V30, "BDAY:--03-15"},
        {"year-less in 2.1", "--03-15", VCardVersion::V21, "BDAY:--03-15"},
        {"year-less short form in 3.0", "--0315", VCardVersion::V30, "BDAY:--03-15"},
        {"year-less 29 February", "--02-29", VCardVersion::V40, "BDAY:--0229"},
        // Typed without a year: never this year's date.
        {"day and month name", "15 March", VCardVersion::V40, "BDAY:--0315"},
        {"month name and day", "March 15th", VCardVersion::V30, "BDAY:--03-15"},
        {"no such day is text", "--02-30", VCardVersion::V40, "BDAY;VALUE=text:--02-30"},
        {"text in 4.0", "spring, maybe; 1990", VCardVersion::V40,
         "BDAY;VALUE=text:spring\\, maybe\\; 1990"},
        {"text in 3.0 as written", "spring, maybe", VCardVersion::V30, "BDAY:spring, maybe"},
        {"text in 2.1 as written", "Frühling", VCardVersion::V21, "BDAY;CHARSET=UTF-8:Frühling"},
        {"a value of blanks is present", " ", VCardVersion::V40, "BDAY;VALUE=text: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ContactValues v;
        v[InfoType::Birthday] = c.stored;
        EXPECT_EQ(lineStartingWith(card(v, c.version), QStringLiteral("BDAY")), c.expected);
    }
}

// The physical lines of a written card, without their CR LF.
QList<QByteArray> physicalLines(const QByteArray &bytes)
{
    // Splitting on LF leaves an empty piece after the last terminator, which is removed. Every
    // other piece must end with CR, and that CR is chopped off.
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    for (QByteArray &line : lines) {
        EXPECT_TRUE(line.endsWith('\r'));
        line.chop(1);
    }
    return lines;
}

// Folding counts UTF-8 octets and never splits a character. With 70 "a" plus "ää", the first line
// holds 4 + 70 = 74 octets, and one more two-byte character would make 76, so both move on; with
// 69 "a", the first "ä" ends exactly at 75.
TEST(VCardWriterTest, LinesFoldAtSeventyFiveOctetsBetweenCharacters)
{
    // "ORG:" is 4 octets, so the organisation's text fills the rest of a 75-octet line.
    struct Case {
        const char *name;
        QString org;
        QList<QByteArray> expected; // the ORG line and its continuations
    } cases[] = {
        {"exactly 75 octets: one line", QString(71, u'a'), {"ORG:" + QByteArray(71, 'a')}},
        {"76 octets: one octet moves on", QString(72, u'a'), {"ORG:" + QByteArray(71, 'a'), " a"}},
        {"two-byte character across the boundary",
         QString(70, u'a') + QStringLiteral("ää"),
         {"ORG:" + QByteArray(70, 'a'), " \xC3\xA4\xC3\xA4"}},
        {"two-byte character ending at the boundary",
         QString(69, u'a') + QStringLiteral("ää"),
         {"ORG:" + QByteArray(69, 'a') + "\xC3\xA4", " \xC3\xA4"}},
        {"four-byte emoji across the boundary",
         QString(69, u'a') + QStringLiteral("😀b"),
         {"ORG:" + QByteArray(69, 'a'), " \xF0\x9F\x98\x80"
                                        "b"}},
        {"continuations hold 74 octets after their blank",
         QString(71 + 74 + 1, u'a'),
         {"ORG:" + QByteArray(71, 'a'), " " + QByteArray(74, 'a'), " a"}},
        {"three-byte characters only",
         QStringLiteral("€").repeated(30),
         {"ORG:" + QStringLiteral("€").repeated(23).toUtf8(),
          " " + QStringLiteral("€").repeated(7).toUtf8()}},
    };
    // Both RFC versions fold the same way. For thirty "€", the first line holds 4 + 23 × 3 = 73
    // octets, since a 24th would make 76, and the other seven go to the continuation.
    for (const VCardVersion version : {VCardVersion::V30, VCardVersion::V40}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ContactValues v;
            v[InfoType::Organization] = c.org;
            const QList<QByteArray> lines = physicalLines(cardBytes({v}, version));
            // Finds where the ORG line starts in the card, checks the continuations that follow,
            // and then checks that the entry ends there: the next physical line must not begin
            // with a blank.
            const qsizetype at = lines.indexOf(c.expected.constFirst());
            ASSERT_GE(at, 0) << lines.join("|").constData();
            EXPECT_EQ(lines.mid(at, c.expected.size()), c.expected);
            if (at + c.expected.size() < lines.size()) {
                EXPECT_FALSE(lines.at(at + c.expected.size()).startsWith(' '));
            }
        }
    }
}

// A long note of one- to four-byte characters and a 1680-byte PNG. In 3.0 and 4.0, no
// quoted-printable may appear and no physical line may exceed 75 octets.
TEST(VCardWriterTest, NoLineOfARfcCardIsLongerThanSeventyFiveOctets)
{
    ContactValues v = fullContact();
    v[InfoType::Notes] = QStringLiteral("Grüße, 😀; \\ ").repeated(80) + QStringLiteral("\nend");
    v[InfoType::Photo] = photoValueFromBytes(kPng.repeated(20));
    for (const VCardVersion version : {VCardVersion::V30, VCardVersion::V40}) {
        SCOPED_TRACE(static_cast<int>(version));
        const QByteArray bytes = cardBytes({v}, version);
        EXPECT_FALSE(bytes.contains("QUOTED-PRINTABLE"));
        for (const QByteArray &line : physicalLines(bytes)) {
            EXPECT_LE(line.size(), 75) << line.constData();
            // Every physical line is whole UTF-8 by itself.
            EXPECT_EQ(QString::fromUtf8(line).toUtf8(), line);
        }
    }
}

// "Name=value" for each of the seventeen fields, for messages that say which one differs.
QStringList fieldsOf(const ContactValues &v)
{
    QStringList out;
    for (int i = 0; i < kInfoTypeCount; ++i)
        out << infoTypeName(infoTypeAt(i)) + QLatin1Char('=') + v[infoTypeAt(i)];
    return out;
}

// Export, then import through the real reader: every value comes back, birthdays
// as the same date.
TEST(VCardWriterTest, ExportedValuesComeBackThroughTheReader)
{
    // The contact mixes an emoji, a comma inside a name, 80 two-byte characters in the last name,
    // a long URL, and a note with an empty line and a long line. The reader must undo all the
    // folding, escaping and quoted-printable.
    ContactValues v;
    v[InfoType::FirstName] = QStringLiteral("Zoë 😀");
    v[InfoType::MiddleName] = QStringLiteral("Ann, Lee");
    v[InfoType::LastName] = QStringLiteral("Ünal-") + QString(80, u'ß');
    v[InfoType::Phone1] = QStringLiteral("+49 170 1234567");
    v[InfoType::Phone2] = QStringLiteral("(030) 1234");
    v[InfoType::Email1] = QStringLiteral("zoe@example.org");
    v[InfoType::Email2] = QStringLiteral("z2@example.org");
    v[InfoType::Organization] = QStringLiteral("Æther Works");
    v[InfoType::Address] = QStringLiteral(";;Hauptstraße 1;Köln;;50667;Deutschland");
    v[InfoType::Website] = QStringLiteral("https://example.org/") + QString(90, u'x');
    v[InfoType::Notes] = QStringLiteral("Erste Zeile: grün\r\nC:\\temp\\new\r\n\r\n") +
                         QStringLiteral("lang ").repeated(40) + QStringLiteral("€😀");
    struct Birthday {
        QString stored;
        QString comesBack;
    } birthdays[] = {
        {QStringLiteral("4.7.1990"), QStringLiteral("1990-07-04")},
        {QStringLiteral("1990-07-04"), QStringLiteral("1990-07-04")},
        {QStringLiteral("--03-15"), QStringLiteral("--03-15")},
    };
    const QByteArray photos[] = {kJpeg, kPng};
    // 3 versions × 3 birthdays × 2 photos give 18 round trips, each of which must read back
    // exactly one contact.
    for (const VCardVersion version : {VCardVersion::V21, VCardVersion::V30, VCardVersion::V40}) {
        for (const Birthday &b : birthdays) {
            for (const QByteArray &image : photos) {
                SCOPED_TRACE(static_cast<int>(version));
                SCOPED_TRACE(b.stored.toStdString());
                ContactValues in = v;
                in[InfoType::Birthday] = b.stored;
                in[InfoType::Photo] = photoValueFromBytes(image);
                const QByteArray bytes = cardBytes({in}, version);
                const VCardReadResult result = readVCard(bytes);
                ASSERT_EQ(result.contacts.size(), 1);
                ContactValues expected = in;
                // Only the day-first birthday changes on the way, coming back as 1990-07-04; ISO
                // and year-less values return as stored.
                expected[InfoType::Birthday] = b.comesBack;
                const ContactValues &got = result.contacts.constFirst();
                EXPECT_EQ(toStd(fieldsOf(got)), toStd(fieldsOf(expected)));
                // Beyond the stored photo text matching, the decoded bytes must equal the original
                // image.
                EXPECT_EQ(decodePhotoValue(got[InfoType::Photo]), image);
            }
        }
    }
}

TEST(VCardWriterTest, FileBytesAreUtf8WithCrLfAfterEveryLine)
{
    // An empty contact list writes no bytes at all, not even an empty card.
    EXPECT_TRUE(cardBytes({}, VCardVersion::V40).isEmpty());
    ContactValues v;
    v[InfoType::LastName] = QStringLiteral("Müller");
    const QByteArray bytes = cardBytes({v}, VCardVersion::V40);
    // "ü" appears as its two UTF-8 octets C3 BC, and 4.0 names no charset.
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
        ASSERT_TRUE(writeVCard(&file, contacts, version));
        // After writing, the file position sits at the end; seeking to 0 lets readAll return
        // everything that was written.
        file.seek(0);
        // The file must hold exactly the bytes the in-memory buffer gets, in each of the three
        // versions.
        EXPECT_EQ(file.readAll(), cardBytes(contacts, version));
    }
}

// A buffer opened read-only accepts no writes, so writeVCard must return false instead of
// reporting success.
TEST(VCardWriterTest, DeviceThatTakesNothingFails)
{
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_FALSE(writeVCard(&readOnly, {ContactValues()}, VCardVersion::V21));
}

} // namespace
