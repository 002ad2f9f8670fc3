// The tolerant vCard reader: one table of edge cases, quoted-printable,
// birthdays, and the round trip of the forms our own writer produces.
#include "VCardTestSupport.h"
#include "contact/PhotoCodec.h"
#include "text/Charset.h"
#include "vcard/VCardCard.h"
#include "vcard/VCardValueDecoding.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// A field of a contact by its short name; "fn" and "given" are both the first
// name (the given name when there is one, else the formatted name).
QString fieldOf(const ReadContact &c, const QString &name)
{
    // Built once on first use, the map turns a short field name into a pointer to the matching
    // ReadContact member; it has no "fn" key, because expectCard folds "fn" into "given" before
    // any lookup.
    static const QMap<QString, QString ReadContact::*> fields = {
        {"given", &ReadContact::firstName}, {"middle", &ReadContact::middleName},
        {"family", &ReadContact::lastName}, {"adr", &ReadContact::address},
        {"bday", &ReadContact::birthday},   {"org", &ReadContact::organization},
        {"tel1", &ReadContact::phone1},     {"tel2", &ReadContact::phone2},
        {"tel3", &ReadContact::phone3},     {"email1", &ReadContact::email1},
        {"email2", &ReadContact::email2},   {"email3", &ReadContact::email3},
        {"email4", &ReadContact::email4},   {"email5", &ReadContact::email5},
        {"url", &ReadContact::website},     {"note", &ReadContact::notes},
        {"photo", &ReadContact::photo},     {"extra", &ReadContact::extra},
    };
    // QMap::value gives a null member pointer for a name that is not a key; every caller passes a
    // name from kFieldNames, and each of those is a key.
    return c.*fields.value(name);
}

// These 18 names set which fields expectCard compares and in what order; they are the same 18 keys
// as the map in fieldOf.
const QStringList kFieldNames = {"given",  "middle", "family", "adr",    "bday",   "org",
                                 "tel1",   "tel2",   "tel3",   "email1", "email2", "email3",
                                 "email4", "email5", "url",    "note",   "photo",  "extra"};

// One row of the edge-case table: a name for failure messages, the card text, the expected fields
// and how many cards the text must give.
struct ReaderCase {
    // Streamed after every failed expectation of this row, so a failure names the case.
    const char *name;
    QString vcf;                     // lines separated by "\n"
    QMap<QString, QString> expected; // fields of the first card; every other field must be empty
    // Only the unterminated-card row sets 2; every other row expects exactly one card.
    int cards = 1;
};

// Compares every field, naming the case and the field of the first mismatch.
void expectCard(const ReadContact &card, QMap<QString, QString> expected, const char *caseName)
{
    // The map is a copy, so the row's own table entry is left untouched. When no given name is
    // expected, the formatted name stands in: {"fn","Acme Support"} becomes given "Acme Support".
    // When both are set, as in the first row with given "John" and fn "John Paul Smith", "given"
    // wins.
    if (expected.value("given").isEmpty())
        expected["given"] = expected.value("fn");
    // EXPECT rather than ASSERT, so every wrong field of the card is reported, not only the first.
    // A field the row does not name is expected to be empty.
    for (const QString &field : kFieldNames)
        EXPECT_EQ(fieldOf(card, field).toStdString(), expected.value(field).toStdString())
            << caseName << ", field " << field.toStdString();
}

// The reader gives decoded line breaks and continuation lines as CR LF, so expected notes are
// built with this constant.
const QString kCrLf = QStringLiteral("\r\n");

} // namespace

// Each row reads one text and checks the first card against its expected fields; all other fields
// must come back empty.
TEST(VCardReaderTest, EdgeCaseTable)
{
    // Rows can depend on each other's rules. In "phones by type" the cell number goes to tel1 with
    // "tel:" removed. The untyped TEL:0 takes the free home slot tel2, and the work number goes to
    // tel3. The fax stays in extra as "TEL;TYPE=FAX:9". In "soft break inside an escape", the "="
    // at the end of a line joins "M=C3=BC" with "ller" before decoding, which gives "Müller".
    const std::vector<ReaderCase> cases = {
        {"2.1 name line from our writer",
         "BEGIN:VCARD\nVERSION:2.1\nN:Smith;John;Paul;;\nFN:John Paul Smith\nEND:VCARD",
         {{"fn", "John Paul Smith"}, {"given", "John"}, {"middle", "Paul"}, {"family", "Smith"}}},
        {"only a family name stays the family name",
         "BEGIN:VCARD\nN:Meier;;;;\nEND:VCARD",
         {{"family", "Meier"}}},
        {"only a middle name stays the middle name",
         "BEGIN:VCARD\nN:;;Paul;;\nEND:VCARD",
         {{"middle", "Paul"}}},
        {"a formatted name is no first name when N gives a family name",
         "BEGIN:VCARD\nFN:Hans Meier\nN:Meier;;;;\nEND:VCARD",
         {{"family", "Meier"}}},
        {"a formatted name is no first name when N gives a middle name",
         "BEGIN:VCARD\nVERSION:2.1\nN:;;Paul;;\nFN:Paul\nEND:VCARD",
         {{"middle", "Paul"}}},
        {"the formatted name stands in when N names nobody",
         "BEGIN:VCARD\nVERSION:4.0\nFN:Acme Support\nN:;;;;\nEND:VCARD",
         {{"fn", "Acme Support"}}},
        {";John;;; gives the given name",
         "BEGIN:VCARD\nN:;John;;;\nEND:VCARD",
         {{"given", "John"}}},
        {"Last;First keeps both",
         "BEGIN:VCARD\nN:Kowalski;Jan\nEND:VCARD",
         {{"given", "Jan"}, {"family", "Kowalski"}}},
        {"name without separator and no FN",
         "BEGIN:VCARD\nN:Smith\nEND:VCARD",
         {{"family", "Smith"}}},
        {"name without separator beside FN is still the family name",
         "BEGIN:VCARD\nN:Smith\nFN:Bob Smith\nEND:VCARD",
         {{"family", "Smith"}}},
        {"four semicolons name nobody", "BEGIN:VCARD\nFN:Bob\nN:;;;;\nEND:VCARD", {{"fn", "Bob"}}},
        {"escaped semicolon inside a name part",
         "BEGIN:VCARD\nN:Do\\;e;John;;;\nEND:VCARD",
         {{"given", "John"}, {"family", "Do;e"}}},
        {"3.0 quoted-printable name",
         "BEGIN:VCARD\nVERSION:3.0\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;Hans;;;"
         "\nEND:VCARD",
         {{"given", "Hans"}, {"family", QStringLiteral("Müller")}}},
        {"soft break inside an escape",
         "BEGIN:VCARD\nN;ENCODING=QUOTED-PRINTABLE:M=C3=BC=\nller;Hans=\n\nTEL:1\nEND:VCARD",
         {{"given", "Hans"}, {"family", QStringLiteral("Müller")}, {"tel1", "1"}}},
        {"soft break before letters that look like hex",
         "BEGIN:VCARD\nORG;ENCODING=QUOTED-PRINTABLE:W=\nBaden\nFN;QUOTED-PRINTABLE:=\nFred\nEND:"
         "VCARD",
         {{"org", "WBaden"}, {"fn", "Fred"}}},
        {"soft break across a blank line (CR CR LF) onto an escape",
         "BEGIN:VCARD\nNOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:A=C3=\n\n=84B\nEND:VCARD",
         {{"note", QStringLiteral("AÄB")}}},
        {"no decoding without quoted-printable",
         "BEGIN:VCARD\nURL:https://x.org/?a=1\nFN:a=\nFred\nEND:VCARD",
         {{"url", "https://x.org/?a=1"}, {"fn", "a="}}},
        {"malformed escape stays",
         "BEGIN:VCARD\nFN;ENCODING=QUOTED-PRINTABLE:a=ZZb=00c\nEND:VCARD",
         {{"fn", "a=ZZbc"}}},
        {"decoded line breaks",
         "BEGIN:VCARD\nVERSION:2.1\nFN;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab\nNOTE;ENCODING=QUOTED-"
         "PRINTABLE:a=0Ab=0D=0Ac\nEND:VCARD",
         {{"fn", "a b"}, {"note", "a" + kCrLf + "b" + kCrLf + "c"}}},
        {"declared charset",
         "BEGIN:VCARD\nFN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Ren=E9\nORG;CHARSET=SHIFT_"
         "JIS;ENCODING=QUOTED-PRINTABLE:=88=C0=93=A1\nEND:VCARD",
         {{"fn", QStringLiteral("René")}, {"org", QStringLiteral("安藤")}}},
        {"no charset and not utf-8 reads as windows-1252",
         "BEGIN:VCARD\nFN;ENCODING=QUOTED-PRINTABLE:Iksi=F1ski=80\nEND:VCARD",
         {{"fn", QStringLiteral("Iksiñski€")}}},
        {"3.0 folding unfolds every property",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Jo\n hn\nEMAIL:a@\n\tb.org\nNOTE:long \n line\nEND:VCARD",
         {{"fn", "John"}, {"email1", "a@b.org"}, {"note", "long line"}}},
        {"2.1 note continuation lines are line breaks",
         "BEGIN:VCARD\nVERSION:2.1\nNOTE:one\n two\n \n four\nEND:VCARD",
         {{"note", "one" + kCrLf + "two" + kCrLf + kCrLf + "four"}}},
        {"version line last still makes 2.1",
         "BEGIN:VCARD\nNOTE:one\n two\nVERSION:2.1\nEND:VCARD",
         {{"note", "one" + kCrLf + "two"}}},
        {"empty lines between a property and its fold (CR CR LF files)",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Bob\n\n Smith\n\nTEL;TYPE=CELL:1\n\nEND:VCARD",
         {{"fn", "BobSmith"}, {"tel1", "1"}}},
        {"a continuation is never a property of its own",
         "BEGIN:VCARD\nVERSION:2.1\nNOTE:see\n Tel: 5\n URL:x\nEND:VCARD",
         {{"note", "see" + kCrLf + "Tel: 5" + kCrLf + "URL:x"}}},
        {"URL inside a note value is no web site",
         "BEGIN:VCARD\nNOTE:visit URL:x\nEND:VCARD",
         {{"note", "visit URL:x"}}},
        {"names compared exactly",
         "BEGIN:VCARD\nFN:X\nFBURL:http://"
         "f\nCALADRURI:mailto:c\nX-EVOLUTION-VIDEO-URL:v\nworkEmail.X-ABLabel:Work\n"
         "item1.X-ABADR:us\nitem1.ADR;type=HOME:;;Main St "
         "1;Town;;12345;Country\nX-NOTES:n\nTELEX:t\nEND:VCARD",
         {{"fn", "X"},
          {"adr", ";;Main St 1;Town;;12345;Country"},
          {"extra", "FBURL:http://f\nCALADRURI:mailto:c\nX-EVOLUTION-VIDEO-URL:v\n"
                    "workEmail.X-ABLabel:Work\nitem1.X-ABADR:us\nX-NOTES:n\nTELEX:t"}}},
        {"address keeps its seven parts",
         "BEGIN:VCARD\nitem1.ADR;type=HOME:;;Main St 1;Town;;12345;Country\nEND:VCARD",
         {{"adr", ";;Main St 1;Town;;12345;Country"}}},
        {"value starts after the first colon outside quotes",
         "BEGIN:VCARD\nTEL;TYPE=\"a:b\";TYPE=HOME:123\nEND:VCARD",
         {{"tel2", "123"}}},
        {"comma kept in a 2.1 organisation, web site and e-mail",
         "BEGIN:VCARD\nVERSION:2.1\nORG:Acme, Inc.\nURL:https://x.org/a,b?c=1,2\n"
         "EMAIL:\"Doe, Jane\" <jane@x.org>\nEND:VCARD",
         {{"org", "Acme, Inc."},
          {"url", "https://x.org/a,b?c=1,2"},
          {"email1", "\"Doe, Jane\" <jane@x.org>"}}},
        {"comma kept in a 4.0 address part",
         "BEGIN:VCARD\nVERSION:4.0\nADR:;;Main St.\\, 5;Town, North;;;\nEND:VCARD",
         {{"adr", ";;Main St., 5;Town, North;;;"}}},
        {"3.0 escapes in one pass",
         "BEGIN:VCARD\nVERSION:3.0\nORG:Acme\\, "
         "Inc.\nFN:a\\\\nb\\:c\\\"d\\;e\nNOTE:C:\\\\new\\nx\\Ny\\, z\\; w\\q\n"
         "ADR:;;Main St.\\, 5;Town\\;North;;;\nEND:VCARD",
         {{"org", "Acme, Inc."},
          {"fn", "a\\nb:c\"d;e"},
          {"note", "C:\\new" + kCrLf + "x" + kCrLf + "y, z; w\\q"},
          {"adr", ";;Main St., 5;Town North;;;"}}},
        {"2.1 undoes only \\; and a plain note's \\n",
         "BEGIN:VCARD\nVERSION:2.1\nNOTE:C:\\new\\; x\\\\y\nEND:VCARD",
         {{"note", "C:" + kCrLf + "ew; x\\\\y"}}},
        {"2.1 quoted-printable note keeps its backslashes",
         "BEGIN:VCARD\nVERSION:2.1\nNOTE;ENCODING=QUOTED-PRINTABLE:C:\\new\nEND:VCARD",
         {{"note", "C:\\new"}}},
        {"3.0 escapes after quoted-printable",
         "BEGIN:VCARD\nVERSION:3.0\nNOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:a\\nb=C3="
         "A4\\\\\nEND:VCARD",
         {{"note", QStringLiteral("a\r\nbä\\")}}},
        {"several notes joined",
         "BEGIN:VCARD\nNOTE:first\nNOTE:second\nEND:VCARD",
         {{"note", "first" + kCrLf + "second"}}},
        {"phones by type, fax kept beside them, tel: removed",
         "BEGIN:VCARD\nTEL;FAX:9\nTEL;type=work;type=voice:3\nTEL:0\nTEL;VALUE=uri;TYPE=\"cell,"
         "voice\":tel:+1-555\nEND:VCARD",
         {{"tel1", "+1-555"}, {"tel2", "0"}, {"tel3", "3"}, {"extra", "TEL;TYPE=FAX:9"}}},
        {"only a home phone goes to its slot",
         "BEGIN:VCARD\nVERSION:2.1\nTEL;HOME:2\nEND:VCARD",
         {{"tel2", "2"}}},
        {"fourth phone kept beside the slots",
         "BEGIN:VCARD\nTEL:1\nTEL:2\nTEL:3\nTEL:4\nEND:VCARD",
         {{"tel1", "1"}, {"tel2", "2"}, {"tel3", "3"}, {"extra", "TEL:4"}}},
        {"second cell waits for a free slot",
         "BEGIN:VCARD\nTEL;CELL:1\nTEL;CELL:2\nTEL;PAGER:3\nEND:VCARD",
         {{"tel1", "1"}, {"tel2", "2"}, {"extra", "TEL;TYPE=PAGER:3"}}},
        {"sixth e-mail kept, empty ones skipped",
         "BEGIN:VCARD\nEMAIL:\nEMAIL:a\nEMAIL:b\nEMAIL;INTERNET:c\nitem1.EMAIL:d\nEMAIL:e\nEMAIL:"
         "f\nEND:VCARD",
         {{"email1", "a"},
          {"email2", "b"},
          {"email3", "c"},
          {"email4", "d"},
          {"email5", "e"},
          {"extra", "EMAIL:f"}}},
        {"clean-up of values", "BEGIN:VCARD\nFN:==  x  y \nEND:VCARD", {{"fn", "x y"}}},
        {"boundaries with blanks and any case",
         " begin:vCard \t\nFN:x\n\tEND:VCARD ",
         {{"fn", "x"}}},
        {"unterminated card kept",
         "BEGIN:VCARD\nFN:first\nBEGIN:VCARD\nFN:second",
         {{"fn", "first"}},
         2},
        {"empty card stores nothing",
         "BEGIN:VCARD\nEND:VCARD\nBEGIN:VCARD\nFN:x\nEND:VCARD",
         {{"fn", "x"}}},
        {"card before the first BEGIN", "FN:x\nEND:VCARD\nEND:VCARD", {{"fn", "x"}}},
        {"birthdays",
         "BEGIN:VCARD\nBDAY:1955-07-19T00:00:00Z\nEND:VCARD",
         {{"bday", "1955-07-19"}}},
        {"placeholder year", "BEGIN:VCARD\nBDAY:16040315\nEND:VCARD", {{"bday", "--03-15"}}},
        {"apple omitted year",
         "BEGIN:VCARD\nBDAY;X-APPLE-OMIT-YEAR=2000:2000-03-15\nEND:VCARD",
         {{"bday", "--03-15"}}},
        {"3.0 escaped colon in a web site",
         "BEGIN:VCARD\nVERSION:3.0\nURL:http\\://a.ch\nEND:VCARD",
         {{"url", "http://a.ch"}}},
    };
    // Rows run in order and share no state, so one row's result cannot change another's.
    for (const ReaderCase &c : cases) {
        // The whole row text is read at once. Each card it holds becomes one ReadContact, in file
        // order.
        const QVector<ReadContact> cards = readVCardText(c.vcf);
        // ASSERT ends the whole test at the first row with the wrong card count. This keeps
        // cards.first() from running on an empty vector.
        ASSERT_EQ(cards.size(), c.cards) << c.name;
        // Only the first card is compared. For "unterminated card kept", the second card
        // ("second") is counted but its fields are not checked.
        expectCard(cards.first(), c.expected, c.name);
    }
}

// normalizeVCardBirthday takes the raw value and the X-APPLE-OMIT-YEAR parameter and gives the
// stored birthday text.
TEST(VCardReaderTest, Birthdays)
{
    // Each row gives the value, the omit-year parameter and the result. The rows show four rules.
    // The year 1604 counts as no year: "1604-03-15" gives "--03-15". A matching omit year drops
    // the year, as "1972" does for "1972-05-06". A year that does not match, like "1604" beside
    // 1980, changes nothing. A time is cut off while the basic form stays: "19550719T000000Z"
    // gives "19550719".
    const struct {
        // An empty omitYear stands for a card without the parameter. Text that is not a date, like
        // "5 May 1980", comes back unchanged.
        const char *value, *omitYear, *expected;
    } cases[] = {
        {"--0315", "", "--03-15"},
        {"--03-15", "", "--03-15"},
        {"1604-03-15", "", "--03-15"},
        {"19800101", "", "19800101"},
        {"1980-01-01", "1604", "1980-01-01"},
        {"1972-05-06", "1972", "--05-06"},
        {"19550719T000000Z", "", "19550719"},
        {"5 May 1980", "", "5 May 1980"},
        {"", "", ""},
    };
    // The raw value is streamed with a failure to name the row.
    for (const auto &c : cases)
        EXPECT_EQ(normalizeVCardBirthday(c.value, c.omitYear), QString::fromUtf8(c.expected))
            << c.value;
}

// Photos from a 2.1 base64 block, a 4.0 data URI and a remote URL. Each must end up as the stored
// form of its bytes, or as nothing.
TEST(VCardReaderTest, Photos)
{
    // Four leading bytes, then 200 more, give a 204-byte payload.
    QByteArray jpeg("\xFF\xD8\xFF\xE0");
    // char(i) runs over every byte value 0 to 199, so the payload holds bytes that need more than
    // seven bits.
    for (int i = 0; i < 200; ++i)
        jpeg += char(i);
    // The value the reader must store: the stored form of the same bytes, produced by
    // photoValueFromBytes.
    const QString stored = photoValueFromBytes(jpeg);
    // 204 bytes encode to 272 base64 characters with no padding. The text below cuts them into
    // pieces of 60, 60, 60 and 92.
    const QString b64 = QString::fromLatin1(jpeg.toBase64());

    // 2.1 block: folded lines, then lines without a blank, up to an empty line.
    QString folded = "BEGIN:VCARD\nVERSION:2.1\nPHOTO;ENCODING=BASE64;JPEG:" + b64.left(60) +
                     "\n " + b64.mid(60, 60) + "\n" + b64.mid(120, 60) + "\n" + b64.mid(180) +
                     "\n\nFN:x\nEND:VCARD";
    // Only the second piece starts with a blank. The third and fourth must still join the block,
    // because a 2.1 base64 value runs on until the empty line.
    QVector<ReadContact> cards = readVCardText((folded));
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0].photo, stored);
    // FN:x after the empty line is still read, so the block ended at the empty line and did not
    // swallow the next property.
    EXPECT_EQ(cards[0].firstName, "x");

    // In the data URI, "\\," in the source is "\," in the file: the comma is escaped the 4.0 way.
    // The value is folded after 50 base64 characters.
    const QString dataUri = "BEGIN:VCARD\nVERSION:4.0\nPHOTO:data:image/jpeg;base64\\," +
                            b64.left(50) + "\n " + b64.mid(50) +
                            "\nPHOTO;VALUE=URI:http://example.org/me.jpg\nEND:VCARD";
    // The second PHOTO points to a remote URL. The embedded photo read first must survive it.
    cards = readVCardText((dataUri));
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0].photo, stored) << "a remote photo keeps the earlier one";

    // A card whose only photo is a URL keeps no photo at all.
    cards =
        readVCardText(("BEGIN:VCARD\nFN:x\nPHOTO;VALUE=URL:http://example.org/me.jpg\nEND:VCARD"));
    ASSERT_EQ(cards.size(), 1);
    EXPECT_TRUE(cards[0].photo.isEmpty());
}

// Each row puts a different base64 spelling of the same bytes into a 3.0 PHOTO and checks the
// stored result.
TEST(VCardReaderTest, PhotoBase64InAnyFormIsStoredAsItsBytes)
{
    // Whatever the writer's base64 looks like, the stored photo is the canonical
    // form of the bytes it decodes to.
    const struct {
        const char *name;
        const char *base64;
        // A row with no hex expects whatever QByteArray::fromBase64 makes of the text once its
        // blanks are removed.
        const char *hex; // the bytes, or none for what Qt's lenient decoder makes of it
    } cases[] = {
        {"canonical, two pads", "/9j/4A==", "FFD8FFE0"},
        {"canonical, one pad", "/9j/4AA=", "FFD8FFE000"},
        {"no padding", "/9j/4A", "FFD8FFE0"},
        {"leftover bits set", "/9j/4B==", "FFD8FFE0"},
        {"pad inside", "/9j/=4A=", nullptr},
        {"blanks and line breaks inside", "/9j/ 4A=\t=", "FFD8FFE0"},
    };
    // Every row is read separately, each as a one-card 3.0 file.
    for (const auto &c : cases) {
        const QVector<ReadContact> cards = readVCardText(
            (QStringLiteral(
                 "BEGIN:VCARD\nVERSION:3.0\nFN:x\nPHOTO;ENCODING=b;TYPE=JPEG:%1\nEND:VCARD")
                 .arg(QLatin1String(c.base64))));
        ASSERT_EQ(cards.size(), 1) << c.name;
        // For "pad inside" there are no blanks, so the text goes to QByteArray::fromBase64
        // unchanged.
        const QByteArray expected =
            c.hex ? QByteArray::fromHex(c.hex)
                  : QByteArray::fromBase64(QByteArray(c.base64).replace(' ', ""));
        // Both sides go through photoValueFromBytes. Only the decoded bytes decide the result,
        // never how the base64 was spelled.
        EXPECT_EQ(cards[0].photo, photoValueFromBytes(expected)) << c.name;
    }
    // 76 characters to a line, the last line as long as it comes.
    QByteArray jpeg("\xFF\xD8\xFF\xE0");
    // 4 + 120 = 124 bytes. These encode to 168 base64 characters, written here on one unfolded
    // line.
    for (int i = 0; i < 120; ++i)
        jpeg += char(i);
    const QVector<ReadContact> cards = readVCardText(
        ("BEGIN:VCARD\nPHOTO;ENCODING=b:" + QString::fromLatin1(jpeg.toBase64()) + "\nEND:VCARD"));
    ASSERT_EQ(cards.size(), 1);
    // The single long line must be stored in the same form the writer's own bytes give.
    EXPECT_EQ(cards[0].photo, photoValueFromBytes(jpeg));
    // The stored value breaks its first line after 76 characters. 168 characters become lines of
    // 76, 76 and 16.
    EXPECT_EQ(cards[0].photo.indexOf("\r\n"), 76);
}

// A file that is not valid UTF-8 is read as Windows-1252. A line that declares its own charset is
// then rebuilt from those bytes and decoded again in the declared charset.
TEST(VCardReaderTest, AnsiLinesAreReReadInTheirDeclaredCharset)
{
    // The file was not UTF-8, so it was read as Windows-1252; the property's
    // own bytes are Shift_JIS.
    const QString sjis = decodeWindows1252(QByteArray("\x88\xC0\x93\xA1"));
    // The N line declares SHIFT_JIS and carries its bytes as the Windows-1252 text
    // decodeWindows1252 made of them. The ORG line has no declaration and stays Windows-1252.
    const QStringList lines = {"BEGIN:VCARD", "VERSION:2.1", "N;CHARSET=SHIFT_JIS:" + sjis + ";;;;",
                               QStringLiteral("ORG:Caf") + QChar(0xE9), "END:VCARD"};
    // encodeWindows1252 turns the joined lines back into the original bytes. readVCard reads those
    // bytes and readContactsOf turns the result into ReadContact rows.
    const QVector<ReadContact> cards =
        readContactsOf(readVCard(encodeWindows1252(lines.join(u'\n'))));
    ASSERT_EQ(cards.size(), 1);
    // The expected family name is the same one the "declared charset" row of the table reaches
    // through quoted-printable.
    EXPECT_EQ(cards[0].lastName, QStringLiteral("安藤"));
    EXPECT_EQ(cards[0].organization, QStringLiteral("Café"));
}

// An eight-bit file with no CHARSET anywhere is decoded whole in the one code page its bytes fit.
// No warning is raised and nothing is recorded as recoded.
TEST(VCardReaderTest, EightBitFilesWithoutCharsetAreReadInTheirCodePage)
{
    const struct {
        const char *name;
        QByteArray bytes;
        // The expected fields. An empty middle name stands for an N line with no middle part.
        QString given, middle, family, org, note;
    } cases[] = {
        {"Greek, Windows-1253",
         "BEGIN:VCARD\nVERSION:2.1\nN:\xD0\xE1\xF0\xE1\xE4\xFC\xF0\xEF\xF5\xEB\xEF\xF2;\xC3\xE9\xFE"
         "\xF1\xE3\xEF\xF2;;;\nORG:\xC5\xEB\xEB\xE7\xED\xE9\xEA\xDC "
         "\xD4\xE1\xF7\xF5\xE4\xF1\xEF\xEC"
         "\xE5\xDF\xE1\nNOTE:\xD3\xF5\xED\xDC\xED\xF4\xE7\xF3\xE7 \xF4\xE7\xED "
         "\xD4\xF1\xDF\xF4\xE7 "
         "\xF3\xF4\xEF \xE3\xF1\xE1\xF6\xE5\xDF\xEF\nEND:VCARD\n",
         QStringLiteral("Γιώργος"), QString(), QStringLiteral("Παπαδόπουλος"),
         QStringLiteral("Ελληνικά Ταχυδρομεία"), QStringLiteral("Συνάντηση την Τρίτη στο γραφείο")},
        {"Russian, KOI8-R",
         "BEGIN:VCARD\nVERSION:2.1\nN:\xE9\xD7\xC1\xCE\xCF\xD7;\xF3\xC5\xD2\xC7\xC5\xCA;\xF0\xC5"
         "\xD4\xD2\xCF\xD7\xC9\xDE;;\nORG:\xF0\xCF\xDE\xD4\xC1 \xF2\xCF\xD3\xD3\xC9\xC9\nNOTE:\xF0"
         "\xCF\xDA\xD7\xCF\xCE\xC9\xD4\xD8 \xD7 \xD0\xCF\xCE\xC5\xC4\xC5\xCC\xD8\xCE\xC9\xCB \xD5"
         "\xD4\xD2\xCF\xCD\nEND:VCARD\n",
         QStringLiteral("Сергей"), QStringLiteral("Петрович"), QStringLiteral("Иванов"),
         QStringLiteral("Почта России"), QStringLiteral("Позвонить в понедельник утром")},
        {"Russian, Windows-1251",
         "BEGIN:VCARD\nVERSION:2.1\nN:\xC8\xE2\xE0\xED\xEE\xE2;\xD1\xE5\xF0\xE3\xE5\xE9;\xCF\xE5"
         "\xF2\xF0\xEE\xE2\xE8\xF7;;\nORG:\xCF\xEE\xF7\xF2\xE0 \xD0\xEE\xF1\xF1\xE8\xE8\nNOTE:\xCF"
         "\xEE\xE7\xE2\xEE\xED\xE8\xF2\xFC \xE2 \xEF\xEE\xED\xE5\xE4\xE5\xEB\xFC\xED\xE8\xEA \xF3"
         "\xF2\xF0\xEE\xEC\nEND:VCARD\n",
         QStringLiteral("Сергей"), QStringLiteral("Петрович"), QStringLiteral("Иванов"),
         QStringLiteral("Почта России"), QStringLiteral("Позвонить в понедельник утром")},
        // A few Latin accents say little about the page: Windows-1252, with its euro sign.
        {"French, Windows-1252",
         "BEGIN:VCARD\nVERSION:2.1\nN:Lef\xE8vre;Ren\xE9;;;\nORG:Caf\xE9 \xE0 la carte\nNOTE:5 "
         "\x80 le caf\xE9\nEND:VCARD\n",
         QStringLiteral("René"), QString(), QStringLiteral("Lefèvre"),
         QStringLiteral("Café à la carte"), QStringLiteral("5 € le café")},
    };
    for (const auto &c : cases) {
        const VCardReadResult result = readVCard(c.bytes);
        EXPECT_TRUE(result.warnings.isEmpty()) << c.name;
        // The recoded list belongs to UTF-8 files with some invalid lines; a file read wholly in
        // one code page adds nothing to it.
        EXPECT_TRUE(result.recoded.isEmpty()) << c.name;
        const QVector<ReadContact> cards = readContactsOf(result);
        ASSERT_EQ(cards.size(), 1) << c.name;
        // The file has no FN, so firstName is the given name from N.
        EXPECT_EQ(cards[0].firstName, c.given) << c.name;
        EXPECT_EQ(cards[0].middleName, c.middle) << c.name;
        EXPECT_EQ(cards[0].lastName, c.family) << c.name;
        EXPECT_EQ(cards[0].organization, c.org) << c.name;
        EXPECT_EQ(cards[0].notes, c.note) << c.name;
    }
}

// In an otherwise valid UTF-8 file, only lines whose bytes are not UTF-8 are read in a code page.
// Each such line is listed by number.
TEST(VCardReaderTest, OnlyTheLinesWithInvalidBytesOfAUtf8FileAreReadInACodePage)
{
    const struct {
        const char *name;
        QByteArray bytes;
        QString org, note;
        QList<qsizetype> recodedLines; // empty: read as UTF-8 throughout
        // The code page the listed lines were read in, spelled in capitals.
        QString codePage;
    } cases[] = {
        {"one Windows-1252 byte",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\xC3\xBCller;J\xC3\xBCrgen;;;\r\nORG:Caf\xE9 du "
         "Nord\r\nNOTE:Gr\xC3\xBC\xC3\x9F"
         "e aus K\xC3\xB6ln\r\nEND:VCARD\r\n",
         QStringLiteral("Café du Nord"),
         QStringLiteral("Grüße aus Köln"),
         {4},
         QStringLiteral("WINDOWS-1252")},
        {"a Windows-1251 line",
         "BEGIN:VCARD\nVERSION:3.0\nN:M\xC3\xBCller;J\xC3\xBCrgen;;;\nORG:K\xC3\xB6ln\nNOTE:\xCF"
         "\xEE\xE7\xE2\xEE\xED\xE8\xF2\xFC \xD1\xE5\xF0\xE3\xE5\xFE\nEND:VCARD\n",
         QStringLiteral("Köln"),
         QStringLiteral("Позвонить Сергею"),
         {5},
         QStringLiteral("WINDOWS-1251")},
        // A line that declares its charset is read in it and needs no warning; one that
        // declares UTF-8 wrongly does.
        {"declared charsets keep the lines re-readable",
         "BEGIN:VCARD\nVERSION:2.1\nN:M\xC3\xBCller;J\xC3\xBCrgen;;;\nORG;CHARSET=ISO-8859-1:Caf"
         "\xE9\nNOTE:K\xC3\xB6ln\nTITLE;CHARSET=UTF-8:Gr\xFC\xDF"
         "e\nEND:VCARD\n",
         QStringLiteral("Café"),
         QStringLiteral("Köln"),
         {6},
         QStringLiteral("WINDOWS-1252")},
    };
    // Each row is a separate file, so each gives its own recoded entry.
    for (const auto &c : cases) {
        const VCardReadResult result = readVCard(c.bytes);
        // Recoding a line is reported only through result.recoded, never as a warning.
        EXPECT_TRUE(result.warnings.isEmpty()) << c.name;
        const QVector<ReadContact> cards = readContactsOf(result);
        ASSERT_EQ(cards.size(), 1) << c.name;
        // The accents of every valid line are read as UTF-8.
        EXPECT_EQ(cards[0].firstName, QStringLiteral("Jürgen")) << c.name;
        EXPECT_EQ(cards[0].lastName, QStringLiteral("Müller")) << c.name;
        EXPECT_EQ(cards[0].organization, c.org) << c.name;
        EXPECT_EQ(cards[0].notes, c.note) << c.name;
        // All invalid lines of one file share one entry. In the third row, the ORG line declares
        // ISO-8859-1 and is not listed; TITLE declares UTF-8 wrongly and is listed as {6}.
        ASSERT_EQ(result.recoded.size(), 1) << c.name;
        EXPECT_EQ(result.recoded[0].lines, c.recodedLines) << c.name;
        EXPECT_EQ(result.recoded[0].codePage, c.codePage) << c.name;
    }
}

// The numbers in a recoded entry are lines of the named file, counted across all its cards.
TEST(VCardReaderTest, RecodedLinesAreNamedWithTheirFile)
{
    // The directory and the file in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("mixed.vcf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCARD\nFN:J\xC3\xBCrgen\nEND:VCARD\nBEGIN:VCARD\nFN:Ren\xE9\nEND:VCARD\n"
               "BEGIN:VCARD\nFN:Fran\xC3\xA7ois\nORG:Gro\xDF\nEND:VCARD\n");
    file.close();
    // readVCardFiles records the path, so the entry can name the file.
    const VCardReadResult result = readVCardFiles({path});
    const QVector<ReadContact> cards = readContactsOf(result);
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0].firstName, QStringLiteral("Jürgen"));
    EXPECT_EQ(cards[1].firstName, QStringLiteral("René"));
    EXPECT_EQ(cards[2].firstName, QStringLiteral("François"));
    EXPECT_EQ(cards[2].organization, QStringLiteral("Groß"));
    ASSERT_EQ(result.recoded.size(), 1);
    EXPECT_EQ(result.recoded[0].fileName, path);
    // The two bad lines sit in different cards and still come back in one list: {5, 9}.
    EXPECT_EQ(result.recoded[0].lines, (QList<qsizetype>{5, 9}));
}

// Each row wraps one property line in a card and checks one field.
TEST(VCardReaderTest, QuotedPrintableValues)
{
    const struct {
        const char *property; // one line of a card
        // The ReadContact member the row checks, used as cards[0].*field.
        QString ReadContact::*field;
        // The rows show several rules. Lowercase hex like "=3d" is accepted, and trailing blanks
        // are trimmed. A lone =0A in FN becomes a blank, while in NOTE =0D=0A stays CR LF. An
        // unknown charset reads like no charset, here giving "été". A cut-off UTF-8 sequence such
        // as "=C3" gives U+FFFD.
        QString expected;
    } cases[] = {
        {"FN;ENCODING=QUOTED-PRINTABLE:M=C3=BCller", &ReadContact::firstName,
         QStringLiteral("Müller")},
        {"NOTE;ENCODING=QUOTED-PRINTABLE:line=0D=0Anext", &ReadContact::notes, "line\r\nnext"},
        {"FN;ENCODING=QUOTED-PRINTABLE:line=0Anext", &ReadContact::firstName, "line next"},
        {"FN;ENCODING=QUOTED-PRINTABLE:x=3d=3D  ", &ReadContact::firstName, "x=="},
        {"FN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:=E9t=E9", &ReadContact::firstName,
         QStringLiteral("été")},
        {"FN;CHARSET=unknown-charset;ENCODING=QUOTED-PRINTABLE:=E9t=E9", &ReadContact::firstName,
         QStringLiteral("été")},
        {"FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3", &ReadContact::firstName,
         QStringLiteral("\uFFFD")},
    };
    for (const auto &c : cases) {
        const QVector<ReadContact> cards = readVCardText(
            QStringLiteral("BEGIN:VCARD\n%1\nEND:VCARD").arg(QLatin1String(c.property)));
        ASSERT_EQ(cards.size(), 1) << c.property;
        EXPECT_EQ(cards[0].*c.field, c.expected) << c.property;
    }
    // cleanVCardValue drops the leading blanks and "=" signs and folds inner runs of blanks: "  =
    // = a   b  " gives "a b".
    EXPECT_EQ(cleanVCardValue("  =  = a   b  "), "a b");
}

namespace
{

// The contact written in each form below.
ContactValues roundTripContact(bool commas, bool backslashNote, const QString &photo)
{
    // Any InfoType this function leaves unset must also come back empty.
    ContactValues v;
    v[InfoType::FirstName] = "Hans";
    v[InfoType::MiddleName] = "Peter";
    v[InfoType::LastName] = QStringLiteral("Müller");
    v[InfoType::Phone1] = "+49 1";
    v[InfoType::Phone2] = "+49 2";
    v[InfoType::Phone3] = "+49 3";
    v[InfoType::Email1] = "h@x.de";
    v[InfoType::Email2] = "p@y.de";
    // With commas false, the organization has no comma. A 2.1 writer does not escape, so an
    // unescaped comma there would split the value.
    v[InfoType::Organization] = commas ? "Acme, Inc." : "Acme Inc.";
    // Seven address parts joined by ";". With commas, the third part holds the comma that 3.0 and
    // 4.0 escape as "\,".
    v[InfoType::Address] = commas ? "P.O. 1;Ext;Main St., 5;Town;Region;12345;Country"
                                  : "P.O. 1;Ext;Main St. 5;Town;Region;12345;Country";
    v[InfoType::Birthday] = "1970-01-31";
    v[InfoType::Website] = "https://example.org/?a=1";
    // Three CR LF breaks, one of them giving an empty third line. The backslash note holds
    // "C:\new", which 3.0 and 4.0 write as "C:\\new" and the 2.1 quoted-printable form keeps as
    // written.
    v[InfoType::Notes] =
        backslashNote ? "Line one\r\nC:\\new, x; y\r\n\r\nLast" : "Line one\r\nx, y; z\r\n\r\nLast";
    v[InfoType::Photo] = photo;
    return v;
}

} // namespace

// Each form is a card our writer has produced at some time. It must read back to exactly the
// values of roundTripContact.
TEST(VCardReaderTest, RoundTripOfOurWrittenForms)
{
    // Ten header bytes plus 150 more give 160 bytes. char(i * 7) wraps, so the pattern covers many
    // byte values.
    QByteArray jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF");
    for (int i = 0; i < 150; ++i)
        jpeg += char(i * 7);
    // photo is both what the file carries and what every form must give back.
    const QString photo = photoValueFromBytes(jpeg);
    // The photo block is the same in every version: the stored lines, the
    // first after the header, the others folded with one blank.
    QStringList photoLines = photo.split("\r\n", Qt::SkipEmptyParts);
    // The first stored line follows the header. Each further line is indented by one blank, as in
    // a folded value.
    QString photoBlock = "PHOTO;ENCODING=BASE64;JPEG:" + photoLines.takeFirst();
    for (const QString &l : photoLines)
        photoBlock += "\n " + l;

    const QString header = "BEGIN:VCARD\n";
    const struct {
        const char *name;
        QString vcf;
        // 2.1 forms expect the comma-free organization and address.
        bool commas;        // 2.1 has no escapes: an unescaped comma is a list separator
        // Forms with false carry a note without "C:\new", written as continuation lines or, in
        // older 4.0, with "\n" escapes only.
        bool backslashNote; // older files did not escape notes
    } forms[] = {
        {"2.1",
         "VERSION:2.1\nN:Müller;Hans;Peter;;\nFN:Hans Peter Müller\nTEL;CELL:+49 1\nTEL;HOME:+49 "
         "2\n"
         "TEL;WORK:+49 3\nEMAIL:h@x.de\nEMAIL:p@y.de\nORG:Acme Inc.\n"
         "ADR:P.O. 1;Ext;Main St. 5;Town;Region;12345;Country\nBDAY:1970-01-31\n"
         "URL:https://example.org/?a=1\n"
         "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Line one=0D=0AC:\\new, x; "
         "y=0D=0A=0D=0ALast\n",
         false, true},
        {"3.0",
         "VERSION:3.0\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;Hans;Peter;;\n"
         "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Hans Peter M=C3=BCller\n"
         "TEL;TYPE=CELL;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:+49 1\n"
         "TEL;TYPE=HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:+49 2\n"
         "TEL;TYPE=WORK;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:+49 3\n"
         "EMAIL;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:h@x.de\nEMAIL;CHARSET=UTF-8;ENCODING="
         "QUOTED-PRINTABLE:p@y.de\n"
         "ORG;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Acme\\, Inc.\n"
         "ADR;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:P=2EO. 1;Ext;Main St.\\, "
         "5;Town;Region;12345;Country\n"
         "BDAY;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:1970-01-31\n"
         "URL;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:https://example.org/?a=3D1\n"
         "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Line one\\nC:\\\\new\\, x\\; y\\n\\nLast\n",
         true, true},
        {"3.0 long value with soft breaks",
         "VERSION:3.0\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;Hans;Peter;;\n"
         "TEL;TYPE=CELL;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:+49 1\nTEL;TYPE=HOME:+49 "
         "2\nTEL;TYPE=WORK:+49 3\n"
         "EMAIL:h@x.de\nEMAIL:p@y.de\nORG:Acme\\, Inc.\nADR:P.O. 1;Ext;Main St.\\, "
         "5;Town;Region;12345;Country\n"
         "BDAY:1970-01-31\nURL:https://example.org/?a=1\n"
         "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Line one\\nC:\\\\new\\, x\\; "
         "y\\n\\nL=\nast\n",
         true, true},
        {"4.0",
         "VERSION:4.0\nN:Müller;Hans;Peter;;\nFN:Hans Peter Müller\nTEL;TYPE=CELL:+49 "
         "1\nTEL;TYPE=HOME:+49 2\n"
         "TEL;TYPE=WORK:+49 "
         "3\nEMAIL;TYPE=OTHER;TYPE=INTERNET:h@x.de\nEMAIL;TYPE=OTHER;TYPE=INTERNET:p@y.de\n"
         "ORG:Acme\\, Inc.\nADR:P.O. 1;Ext;Main St.\\, "
         "5;Town;Region;12345;Country\nBDAY:1970-01-31\n"
         "URL:https://example.org/?a=1\nNOTE:Line one\\nC:\\\\new\\, x\\; y\\n\\nLast\n",
         true, true},
        // Files written before notes became one property: continuation lines.
        {"older 2.1",
         "VERSION:2.1\nN:Müller;Hans;Peter;;\nFN:Hans Peter Müller\nTEL;CELL:+49 1\nTEL;HOME:+49 "
         "2\n"
         "TEL;WORK:+49 3\nEMAIL:h@x.de\nEMAIL:p@y.de\nORG:Acme Inc.\n"
         "ADR:P.O. 1;Ext;Main St. 5;Town;Region;12345;Country\nBDAY:1970-01-31\n"
         "URL:https://example.org/?a=1\nNOTE:Line one\n x, y; z\n \n Last\n",
         false, false},
        {"older 3.0",
         "VERSION:3.0\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;Hans;Peter;;\n"
         "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Hans Peter M=C3=BCller\n"
         "TEL;TYPE=CELL;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:+49 1\n"
         "TEL;TYPE=HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:+49 2\n"
         "TEL;TYPE=WORK;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:+49 3\n"
         "EMAIL;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:h@x.de\nEMAIL;CHARSET=UTF-8;ENCODING="
         "QUOTED-PRINTABLE:p@y.de\n"
         "ORG;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Acme Inc.\n"
         "ADR;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:P=2EO. 1;Ext;Main St. "
         "5;Town;Region;12345;Country\n"
         "BDAY;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:1970-01-31\n"
         "URL;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:https://example.org/?a=3D1\n"
         "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Line one\n x, y; z\n \n Last\n",
         false, false},
        {"older 4.0",
         "VERSION:4.0\nN:Müller;Hans;Peter;;\nFN:Hans Peter Müller\nTEL;TYPE=CELL:+49 1\n"
         "TEL;TYPE=HOME:+49 2\nTEL;TYPE=WORK:+49 3\nEMAIL;TYPE=OTHER;TYPE=INTERNET:h@x.de\n"
         "EMAIL;TYPE=OTHER;TYPE=INTERNET:p@y.de\nORG:Acme Inc.\n"
         "ADR:P.O. 1;Ext;Main St. 5;Town;Region;12345;Country\nBDAY:1970-01-31\n"
         "URL:https://example.org/?a=1\nNOTE:Line one\\nx, y; z\\n\\nLast\n",
         false, false},
    };
    // Every form gets the same header, photo block and END line, so the forms differ only in their
    // own properties.
    for (const auto &form : forms) {
        // Our files end every line with CR LF.
        const QString text = header + form.vcf + photoBlock + "\nEND:VCARD";
        // Every LF becomes CR LF, the soft break "L=\nast" included. This tests the line endings
        // our files carry and is encoded as UTF-8.
        const VCardReadResult result =
            readVCard(QString(text).replace(u'\n', QLatin1String("\r\n")).toUtf8());
        // result.contacts gives ContactValues indexed by InfoType, not ReadContact rows.
        ASSERT_EQ(result.contacts.size(), 1) << form.name;
        const ContactValues &got = result.contacts[0];
        // In the 3.0 form, "P=2EO." must decode to "P.O.", "?a=3D1" to "?a=1" and "Acme\, Inc." to
        // "Acme, Inc.". Quoted-printable is undone first and the 3.0 escapes after it.
        const ContactValues want = roundTripContact(form.commas, form.backslashNote, photo);
        // All kInfoTypeCount values are compared. Each failure names its form and the InfoType by
        // name.
        for (int k = 0; k < kInfoTypeCount; ++k)
            EXPECT_EQ(got.values[k].toStdString(), want.values[k].toStdString())
                << form.name << ", " << infoTypeName(infoTypeAt(k)).toStdString();
    }
}
