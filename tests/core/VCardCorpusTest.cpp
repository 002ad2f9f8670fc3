// The reader on real files from other programs (../shared/corpus/vcard):
// every file reads, and a selection across writers gives what a person
// reading the file would expect.
#include "VCardTestSupport.h"
#include "testconfig.h"

#include "vcard/VCardLexer.h"
#include "vcard/VCardWriter.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace
{

QString corpusDir()
{
    // The compile-time PENNACARD_CORPUS_DIR literal joins "/vcard" by string-literal
    // concatenation.
    return QStringLiteral(PENNACARD_CORPUS_DIR "/vcard");
}

// The expansion is an unbraced if followed by GTEST_SKIP, which returns from the test. A checkout
// without the corpus therefore reports these tests as skipped, not failed.
#define SKIP_WITHOUT_CORPUS()                                                                      \
    if (!QDir(corpusDir()).exists())                                                               \
    GTEST_SKIP() << "corpus folder not found: " << corpusDir().toStdString()

QVector<ReadContact> readCorpusFile(const QString &relative)
{
    // A single file is read. Any warning is a non-fatal failure that names the file, and the cards
    // come back as ReadContact fields for the test to index.
    const VCardReadResult result = readVCardFiles({corpusDir() + "/" + relative});
    EXPECT_TRUE(result.warnings.isEmpty())
        << relative.toStdString() << ": " << result.warnings.join(' ').toStdString();
    return readContactsOf(result);
}

// The image format of a stored photo, from the magic bytes of its decoded base64.
std::string photoFormat(const QString &photo)
{
    // Base64 text is ASCII, so Latin-1 conversion loses nothing before decoding. Empty decoded
    // bytes give "none", and unknown leading bytes give "other".
    const QByteArray bytes = QByteArray::fromBase64(photo.toLatin1());
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (bytes.startsWith("\x89PNG"))
        return "png";
    // WebP is a RIFF container whose form type sits at bytes 8 to 11, after the size field.
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return "webp";
    return bytes.isEmpty() ? "none" : "other";
}

// Stored photos keep the 76-character line form.
bool photoInLineForm(const QString &photo)
{
    const QStringList lines = photo.split("\r\n");
    // Every line but the last must hold exactly 76 characters, and the last at most 76. A photo of
    // one line is judged by the last check alone.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].size() != 76)
            return false;
    return lines.last().size() <= 76;
}

std::string s(const QString &v)
{
    return v.toStdString();
}

} // namespace

TEST(VCardCorpusTest, EveryFileReads)
{
    // Every .vcf in every subfolder is read on its own. For each card the test checks that not all
    // raw values are empty, that a photo keeps its 76-character lines, and that names, the first
    // phone and the first email hold no line break. The totals pin the corpus: a file gone
    // missing, or a reader that merges or splits cards, changes them.
    SKIP_WITHOUT_CORPUS();
    int files = 0, cards = 0;
    QDirIterator it(corpusDir(), {"*.vcf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const VCardReadResult result = readVCardFiles({path});
        EXPECT_TRUE(result.warnings.isEmpty()) << s(path) << ": " << s(result.warnings.join(' '));
        const QVector<ReadContact> parsed = readContactsOf(result);
        for (qsizetype k = 0; k < parsed.size(); ++k) {
            const ReadContact &c = parsed[k];
            // Index k addresses both parsed and result.contacts, so the raw values checked here
            // belong to the same card as c.
            EXPECT_FALSE(std::all_of(std::begin(result.contacts[k].values),
                                     std::end(result.contacts[k].values),
                                     [](const QString &v) { return v.isEmpty(); }))
                << s(path);
            if (!c.photo.isEmpty()) {
                EXPECT_TRUE(photoInLineForm(c.photo)) << s(path);
            }
            // Pointers to the four members let one loop check them without copying the strings.
            for (const QString *v : {&c.firstName, &c.lastName, &c.phone1, &c.email1})
                EXPECT_FALSE(v->contains(u'\n')) << s(path);
        }
        ++files;
        cards += parsed.size();
    }
    EXPECT_EQ(files, 135);
    EXPECT_GT(cards, 1600);
}

TEST(VCardCorpusTest, PhoneDumpSonyEricsson)
{
    SKIP_WITHOUT_CORPUS();
    const QVector<ReadContact> cards = readCorpusFile("gammu__gammu/se-3.vcf");
    // The file is a phone's dump of 499 cards; the count catches cards lost or merged at broken
    // quoted-printable lines.
    ASSERT_EQ(cards.size(), 499);
    // Quoted-printable UTF-8 whose soft breaks split multi-byte characters; "N:Last;First" only.
    EXPECT_EQ(s(cards[0].firstName), "Іванна");
    EXPECT_EQ(s(cards[0].lastName), "(Карпати)");
    EXPECT_EQ(s(cards[0].phone1), "+380984437285");
    EXPECT_EQ(s(cards[3].lastName), "Терещенко");
    EXPECT_EQ(s(cards[3].phone2), "+380675020823");
    EXPECT_EQ(s(cards[3].notes), "Продаёт диски");
    // At least 495 of the 499 cards must carry a first name, a margin of 4 allowed to go without
    // one.
    int named = 0;
    for (const ReadContact &c : cards)
        named += !c.firstName.isEmpty();
    EXPECT_GE(named, 495);
}

TEST(VCardCorpusTest, Outlook2003And2007)
{
    SKIP_WITHOUT_CORPUS();
    QVector<ReadContact> cards = readCorpusFile("mangstadt__ez-vcard/outlook-2003.vcf");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(s(cards[0].firstName), "John");
    EXPECT_EQ(s(cards[0].lastName), "Doe");
    // The numbers in this file are the words of their types, so each slot shows where each type
    // lands: mobile first, home second, business third.
    EXPECT_EQ(s(cards[0].phone1), "MobilePhone");
    EXPECT_EQ(s(cards[0].phone2), "HomePhone");
    EXPECT_EQ(s(cards[0].phone3), "BusinessPhone");
    EXPECT_EQ(s(cards[0].email1), "jdoe@hotmail.com");
    // The note keeps its CRLF breaks, the empty line between the second and third lines included.
    EXPECT_EQ(s(cards[0].notes),
              "This is the note field!!\r\nSecond line\r\n\r\nThird line is empty");

    cards = readCorpusFile("mangstadt__ez-vcard/outlook-2007.vcf");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(s(cards[0].firstName), "Michael");
    EXPECT_EQ(s(cards[0].lastName), "Angstadt");
    EXPECT_EQ(s(cards[0].phone1), "(111) 555-4444");
    EXPECT_EQ(s(cards[0].phone2), "(111) 555-2222");
    EXPECT_EQ(s(cards[0].phone3), "(111) 555-1111");
    EXPECT_EQ(s(cards[0].email1), "mike.angstadt@gmail.com");
    // Only the start is compared: the note runs on past it and ends in a tab and a break.
    EXPECT_TRUE(cards[0].notes.startsWith("This is the NOTE field\t\r\nI assume it encodes"));
    EXPECT_EQ(photoFormat(cards[0].photo), "jpeg");
}

TEST(VCardCorpusTest, IPhoneWithCrCrLf)
{
    SKIP_WITHOUT_CORPUS();
    QVector<ReadContact> cards = readCorpusFile("mangstadt__ez-vcard/John_Doe_IPHONE.vcf");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(s(cards[0].firstName), "John");
    EXPECT_EQ(s(cards[0].lastName), "Doe");
    EXPECT_EQ(s(cards[0].phone1), "905-555-1234");
    EXPECT_EQ(s(cards[0].phone2), "905-666-1234");
    EXPECT_EQ(s(cards[0].phone3), "905-777-1234");
    EXPECT_EQ(s(cards[0].email1), "john.doe@ibm.com");
    // The preferred address is shown; the work address is kept with its type and label.
    EXPECT_EQ(s(cards[0].address),
              ";;Silicon Alley 5,;New York;New York;12345;United States of America");
    EXPECT_EQ(photoFormat(cards[0].photo), "jpeg");
    // The additional names stay joined by their comma, as the N property holds them.
    EXPECT_EQ(s(cards[0].middleName), "Richter,James");
    // Properties without a field of their own are kept in extra, one per line. Each listed line
    // must appear verbatim, with its group prefix, repeated type parameters and escaped "\n"
    // intact.
    const QStringList kept = cards[0].extra.split(u'\n');
    for (const char *line :
         {"N:;;;Mr.;Sr.", "NICKNAME:Johny", "TITLE:Money Counter",
          "TEL;type=HOME;type=FAX:905-888-1234", "TEL;type=PAGER:905-111-1234",
          "item2.X-ABLabel:_$!<AssistantPhone>!$_",
          "item4.ADR;type=WORK:;;Street4\\nBuilding 6\\nFloor 8;New York;;12345;USA"})
        EXPECT_TRUE(kept.contains(QString::fromUtf8(line))) << line << "\n" << s(cards[0].extra);

    cards = readCorpusFile("CyanogenMod__android_frameworks_opt_vcard/v30_ios_613_multiline.vcf");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(s(cards[0].firstName), "Bob");
    EXPECT_EQ(s(cards[0].lastName), "Smith");
    EXPECT_EQ(s(cards[0].phone1), "(650) 555-1212");
    EXPECT_EQ(s(cards[0].email1), "bob@smithauto.com");
    EXPECT_EQ(photoFormat(cards[0].photo), "jpeg");
}

TEST(VCardCorpusTest, AppleGroupsAndGoogle)
{
    SKIP_WITHOUT_CORPUS();
    QVector<ReadContact> cards = readCorpusFile("roundcube__roundcubemail/apple.vcf");
    ASSERT_EQ(cards.size(), 1);
    // A company's card: its FN is its organisation, and it has no names of a person.
    EXPECT_EQ(s(cards[0].firstName), "");
    EXPECT_EQ(s(cards[0].organization), "Apple Computer AG");
    EXPECT_EQ(s(cards[0].address), ";;Birgistrasse 4a;Wallisellen-Zürich;;8304;Switzerland");
    EXPECT_EQ(s(cards[0].website), "http://www.apple.ch");
    EXPECT_EQ(photoFormat(cards[0].photo), "jpeg");

    cards = readCorpusFile("freedesktop__SyncEvolution-syncevolution/Google-CardDAV.vcf");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(s(cards[0].firstName), "John");
    EXPECT_EQ(s(cards[0].lastName), "Doe");
    // The work number comes first in the file, yet each number lands in its slot.
    EXPECT_EQ(s(cards[0].phone1), "mobile");
    EXPECT_EQ(s(cards[0].phone2), "home");
    EXPECT_EQ(s(cards[0].phone3), "business 1");
    EXPECT_EQ(s(cards[0].email1), "john.doe@home.com");
    EXPECT_EQ(s(cards[0].email2), "doe@work.com");
    EXPECT_EQ(s(cards[0].email3), "john@custom.com");
    EXPECT_EQ(s(cards[0].notes), "A test contact.");
    EXPECT_EQ(photoFormat(cards[0].photo), "jpeg");
}

TEST(VCardCorpusTest, EvolutionAndKde)
{
    SKIP_WITHOUT_CORPUS();
    QVector<ReadContact> cards = readCorpusFile("mangstadt__ez-vcard/John_Doe_EVOLUTION.vcf");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(s(cards[0].firstName), "John");
    EXPECT_EQ(s(cards[0].lastName), "Doe");
    EXPECT_EQ(s(cards[0].phone1), "905-666-1234");
    // Only the first and third phone slots are checked; the file's two numbers land in those.
    EXPECT_EQ(s(cards[0].phone3), "905-555-1234");
    EXPECT_EQ(s(cards[0].email1), "john.doe@ibm.com");
    // Folded over several lines, unfolded without inventing line breaks.
    EXPECT_TRUE(cards[0].notes.startsWith(
        "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS \"AS IS\" AND ANY"));

    cards = readCorpusFile("ical4j__ical4j-vcard/vcard-antoni-kontact.vcf");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(s(cards[0].firstName), "Antoni");
    EXPECT_EQ(s(cards[0].lastName), "Mylka");
    EXPECT_EQ(s(cards[0].phone1), "+48 691 723 056");
    EXPECT_EQ(s(cards[0].email1), "antoni.mylka.kde@somedomain.com");
    EXPECT_EQ(s(cards[0].email2), "antoni.mylka.otherkde@otherdomain.com");
    EXPECT_EQ(s(cards[0].notes), "These are some notes about Antoni");
    EXPECT_EQ(photoFormat(cards[0].photo), "jpeg");
}

TEST(VCardCorpusTest, DataUriPhotos)
{
    // The cases cover 4.0 data URIs and 3.0 base64 photos in three image formats. A recognised
    // format proves the bytes were decoded whole, not merely kept as text.
    SKIP_WITHOUT_CORPUS();
    const struct {
        const char *file, *format;
    } cases[] = {
        {"mozilla__releases-comm-central/v4-uri-jpeg.vcf", "jpeg"},
        {"mozilla__releases-comm-central/v4-uri-png.vcf", "png"},
        {"mozilla__releases-comm-central/v3-uri-binary-jpeg.vcf", "jpeg"},
        {"mozilla__releases-comm-central/v3-binary-webp.vcf", "webp"},
        {"lucc__khard/photov4.vcf", "png"},
        {"Kozea__Radicale/contact_photo_with_data_uri_v4.vcf", "png"},
    };
    for (const auto &c : cases) {
        const QVector<ReadContact> cards = readCorpusFile(c.file);
        ASSERT_EQ(cards.size(), 1) << c.file;
        EXPECT_EQ(photoFormat(cards[0].photo), c.format) << c.file;
    }
}

TEST(VCardCorpusTest, LegacyCharsets)
{
    SKIP_WITHOUT_CORPUS();
    // Raw Shift_JIS bytes declared with CHARSET: the file reads as ANSI, the property is re-read.
    QVector<ReadContact> cards =
        readCorpusFile("CyanogenMod__android_frameworks_opt_vcard/v21_japanese_1.vcf");
    ASSERT_EQ(cards.size(), 1);
    // "N:安藤ロイド;;;;": the family part alone stays the family name.
    EXPECT_EQ(s(cards[0].lastName), "安藤ロイド");
    EXPECT_EQ(s(cards[0].firstName), "");
    EXPECT_EQ(s(cards[0].phone1), "0300000000");

    cards = readCorpusFile("CyanogenMod__android_frameworks_opt_vcard/v21_japanese_2.vcf");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(s(cards[0].lastName), "安藤");
    EXPECT_EQ(s(cards[0].address), ";東京都渋谷区桜丘町26-1セルリアンタワー6階;;;;150-8512;");

    // The test file holds 8-bit umlauts and a sharp s; their names must come out as the same
    // letters.
    cards = readCorpusFile("FolkerKinzel__VCards/MultiAnsiFilterTests/German.vcf");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(s(cards[0].firstName), "Sören");
    EXPECT_EQ(s(cards[0].middleName), "Täve");
    EXPECT_EQ(s(cards[0].lastName), "Nüßlebaum");

    cards = readCorpusFile("bitfireAT__davx5-ose/latin1.vcf");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(s(cards[0].lastName), "Äuçek");
}

TEST(VCardCorpusTest, Utf16WithoutMarkAndBrokenFolding)
{
    SKIP_WITHOUT_CORPUS();
    QVector<ReadContact> cards = readCorpusFile("roundcube__roundcubemail/utf-16_sample.vcf");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(s(cards[0].firstName), "Ǽgean");
    EXPECT_EQ(s(cards[0].lastName), "ĽdaMonté");
    EXPECT_EQ(s(cards[0].address), ";;169 Mária Canal;LaPaz;Conceptión;245-876;Perú");

    // Folded inside multi-byte characters: only valid once unfolded.
    cards = readCorpusFile("KDE__kcontacts/vcard9.vcf");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(s(cards[0].notes), "Длинный комментарий на русском языке, чтобы в результате "
                                 "получилась строка более 70 символов.");
}

TEST(VCardCorpusTest, BrokenFilesKeepWhatTheyHold)
{
    SKIP_WITHOUT_CORPUS();
    // Cut off inside a quoted-printable note, without END:VCARD.
    QVector<ReadContact> cards = readCorpusFile("FolkerKinzel__VCards/Cropped_2_1.vcf");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(s(cards[0].firstName), "Max");
    // The company is the field; its unit stays with the card.
    EXPECT_EQ(s(cards[0].organization), "Firma");
    // The organisation field takes ORG's first part, and extra keeps the unit as an ORG line whose
    // first part is empty.
    EXPECT_TRUE(cards[0].extra.contains(QStringLiteral("ORG:;Führungsetage"))) << s(cards[0].extra);
    EXPECT_TRUE(cards[0].notes.startsWith(QStringLiteral("Kommentar ÄÄÄÄÄÄ ääääää ÖÖÖÖÖÖ")));

    cards = readCorpusFile("Kozea__Radicale/contact4-with-bday-no-year.vcf");
    ASSERT_EQ(cards.size(), 1);
    // A birthday without a year keeps the "--MM-DD" form, which readAnnualDate reads with year 0.
    EXPECT_EQ(s(cards[0].birthday), "--01-01");

    cards = readCorpusFile("CyanogenMod__android_frameworks_opt_vcard/v21_complicated.vcf");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(s(cards[0].firstName), "Forrest");
    EXPECT_EQ(s(cards[0].lastName), "Gump");
    EXPECT_EQ(s(cards[0].phone1), "0311111111");
    EXPECT_EQ(s(cards[0].email1), "forrestgump@walladalla.com");
    // Quoted-printable soft breaks are joined, while the encoded CRLF between the two sentences
    // stays.
    EXPECT_EQ(s(cards[0].notes),
              "The following note is the example from RFC 2045.\r\nNow's the time for all folk to "
              "come to the aid of their country.");
    EXPECT_EQ(photoFormat(cards[0].photo), "jpeg");
}

namespace
{

// How many properties with a value each name has in vCard text, as the lexer splits
// it. A card's FN is written anew, its notes joined into one, its N, UID and REV are
// one each, and VERSION, PRODID and stray BEGIN or END lines are no part of the
// contact: those are not counted.
QMap<QString, int> propertyCounts(const QString &text)
{
    TextLines lines;
    lines.appendText(text);
    QMap<QString, int> counts;
    VCardPropertyLexer lexer;
    VCardProperty p;
    qsizetype begin = 0;
    // The lines from begin up to end are lexed as one card, with the 2.1 rules chosen per range.
    // An empty range, as between adjacent BEGIN and END lines, adds nothing.
    auto countCard = [&](qsizetype end) {
        if (end <= begin)
            return;
        lexer.start(lines, begin, end, isVCard21Range(lines, begin, end));
        // once holds the names of this card already counted, so a second N, UID or REV is passed
        // over.
        QSet<QString> once;
        while (lexer.next(&p)) {
            // Names as the writer gives them back: only letters, digits and "-".
            QString name = p.name.toString().toUpper();
            // Any other character, a non-ASCII letter included, becomes "-". So
            // "X-messaging/xmpp-All" counts as "X-MESSAGING-XMPP-ALL".
            for (QChar &c : name)
                if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-')
                    c = u'-';
            // A property with a blank value is not counted. Neither are the names the overview
            // above sets apart.
            if (p.value.trimmed().isEmpty() || name == QLatin1String("FN") ||
                name == QLatin1String("BEGIN") || name == QLatin1String("END") ||
                name == QLatin1String("NOTE") || name == QLatin1String("VERSION") ||
                name == QLatin1String("PRODID") || name == QLatin1String("PROFILE") ||
                name == QLatin1String("X-PENNACARD-NO-NAME"))
                continue;
            if (name == QLatin1String("N") || name == QLatin1String("UID") ||
                name == QLatin1String("REV")) {
                if (once.contains(name))
                    continue;
                once.insert(name);
            }
            ++counts[name];
            // 4.0 has no LABEL property: an address label travels as its ADR's parameter.
            if (name == QLatin1String("ADR") &&
                p.params.contains(QLatin1String("LABEL="), Qt::CaseInsensitive))
                ++counts[QStringLiteral("LABEL")];
        }
    };
    // Each BEGIN or END line closes the range before it. Lines between one card's END and the next
    // BEGIN are lexed as a range of their own.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isVCardBeginLine(lines.at(i)) || isVCardEndLine(lines.at(i))) {
            countCard(i);
            begin = i + 1;
        }
    }
    // The last call covers the lines after the final marker, or the whole text when no marker
    // exists.
    countCard(lines.size());
    return counts;
}

} // namespace

// Every property of every corpus card comes out of a 4.0 export again: counted by
// name per file, the export holds at least as many of each as the file did.
TEST(VCardCorpusTest, NoPropertyOfTheCorpusIsDropped)
{
    SKIP_WITHOUT_CORPUS();
    QDirIterator it(corpusDir(), {"*.vcf"}, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    int properties = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const VCardReadResult read = readVCardFiles({path});
        // A file that yields no contacts has nothing to export and is left out of the totals.
        if (read.contacts.isEmpty())
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Names are ASCII in any encoding; UTF-16 files are read through the reader's
        // own decoding by writing their contacts (their input counts as the output's).
        const QByteArray bytes = file.readAll();
        QString in = QString::fromUtf8(bytes);
        // A byte-order mark or any NUL byte marks UTF-16, which this UTF-8 decoding cannot count.
        // Such a file is left out.
        if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.contains('\0'))
            continue;
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // All of the file's contacts go into one 4.0 export held in memory.
        ASSERT_TRUE(writeVCard(&out, read.contacts, VCardVersion::V40));
        const QMap<QString, int> before = propertyCounts(in);
        const QMap<QString, int> after = propertyCounts(QString::fromUtf8(out.data()));
        ++files;
        for (auto i = before.cbegin(); i != before.cend(); ++i) {
            properties += i.value();
            // A name missing from the export counts 0, so a dropped property fails with its name
            // and the file's path below the corpus folder.
            EXPECT_GE(after.value(i.key()), i.value())
                << i.key().toStdString() << " in " << path.mid(corpusDir().size()).toStdString();
        }
    }
    // Lower bounds on both totals catch a run where most files were skipped, which would otherwise
    // pass with little checked.
    EXPECT_GT(files, 100);
    EXPECT_GT(properties, 4500);
    // The totals are printed to standard output so a run's log shows how much was compared.
    std::printf("%d files, %d properties counted\n", files, properties);
}

namespace
{

// The properties of each card of vCard text by name, as the lexer splits them.
QList<QMap<QString, int>> propertiesPerCard(const QString &text)
{
    TextLines lines;
    lines.appendText(text);
    QList<QMap<QString, int>> cards;
    VCardPropertyLexer lexer;
    VCardProperty p;
    // A begin of -1 means no card is open. An END without a BEGIN is ignored, and lines after the
    // last END belong to no card.
    qsizetype begin = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isVCardBeginLine(lines.at(i))) {
            begin = i + 1;
        } else if (isVCardEndLine(lines.at(i)) && begin >= 0) {
            lexer.start(lines, begin, i, isVCard21Range(lines, begin, i));
            QMap<QString, int> card;
            // The static pattern is compiled once for every call.
            static const QRegularExpression rfcName(QStringLiteral("^[A-Za-z0-9-]+$"));
            // VERSION and names outside the RFC characters are left out, just as the script skips
            // them, so both sides count the same properties.
            while (lexer.next(&p))
                if (p.name.compare(QLatin1String("VERSION"), Qt::CaseInsensitive) != 0 &&
                    rfcName.match(p.name).hasMatch())
                    ++card[p.name.toString().toUpper()];
            cards.append(card);
            begin = -1;
        }
    }
    return cards;
}

} // namespace

// Another program reads our exports of the whole corpus: python3-vobject finds every
// property of every card, the kept ones included.
TEST(VCardCorpusTest, VobjectReadsEveryPropertyOfTheCorpusExport)
{
    SKIP_WITHOUT_CORPUS();
    // A fixed interpreter path is used; when it is missing, the probe fails and the test skips.
    const QString python = QStringLiteral("/usr/bin/python3");
    QProcess probe;
    // Importing vobject decides whether the library exists. A failure, or no answer within 30
    // seconds, skips the test.
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import vobject")});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        GTEST_SKIP() << "python3-vobject is missing";
    QStringList files;
    QDirIterator it(corpusDir(), {"*.vcf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    // Sorting fixes the order of the files handed to the reader, since the directory walk gives no
    // fixed order.
    files.sort();
    const VCardReadResult read = readVCardFiles(files);
    ASSERT_GT(read.contacts.size(), 1000);
    // Names are written as the card had them; a name outside the RFC's letters, digits
    // and "-" ("X-messaging/xmpp-All", as one desktop writes it) is that program's, and
    // a strict reader skips the line as an older program would.
    const char *script = R"PY(
import json, re, sys, vobject
with open(sys.argv[1], encoding='utf-8', newline='') as f:
    data = f.read()
kept, skipping = [], False
for line in re.split('(?<=\r\n)', data):
    if line[:1] in (' ', '\t'):
        if not skipping:
            kept.append(line)
        continue
    name = re.split('[;:]', line, 1)[0].split('.')[-1]
    skipping = bool(line.strip()) and not re.fullmatch('[A-Za-z0-9-]+', name)
    if not skipping:
        kept.append(line)
data = ''.join(kept)
cards = []
for card in vobject.readComponents(data):
    c = {}
    for ch in card.getChildren():
        if ch.name.upper() != 'VERSION':
            c[ch.name.upper()] = c.get(ch.name.upper(), 0) + 1
    cards.append(c)
print(json.dumps(cards))
)PY";
    // The script above drops each line whose name, after any group prefix, falls outside the RFC
    // characters, along with its folded continuation lines. It counts each card's properties by
    // upper-cased name, leaving out VERSION, and prints the list of counts as JSON.
    QTemporaryDir dir;
    // The same contacts are exported once as 3.0 and once as 4.0, and each export is read back on
    // its own.
    for (const VCardVersion version : {VCardVersion::V30, VCardVersion::V40}) {
        SCOPED_TRACE(version == VCardVersion::V30 ? "3.0" : "4.0");
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(writeVCard(&out, read.contacts, version));
        const QString path = dir.filePath(QStringLiteral("corpus.vcf"));
        QFile file(path);
        // Both versions share one path; Truncate makes the 4.0 export replace the 3.0 file whole.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(out.data());
        file.close();
        QProcess py;
        // The script runs from -c, and the export's path reaches it as sys.argv[1].
        py.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), path});
        // The whole corpus passes through vobject in one call, so up to 300 seconds are allowed.
        ASSERT_TRUE(py.waitForFinished(300000));
        ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
        const QJsonArray theirs = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
        const QList<QMap<QString, int>> ours = propertiesPerCard(QString::fromUtf8(out.data()));
        // The card counts must agree, first between vobject and the lexer, then with the contacts
        // that were exported.
        ASSERT_EQ(theirs.size(), ours.size());
        ASSERT_EQ(ours.size(), read.contacts.size());
        int differing = 0;
        // Comparison stops after 5 differing cards, so one systematic difference does not flood
        // the output.
        for (qsizetype k = 0; k < ours.size() && differing < 5; ++k) {
            QMap<QString, int> seen;
            const QJsonObject card = theirs.at(k).toObject();
            // The JSON counts are copied into a QMap, so comparing with the lexer's map ignores
            // key order.
            for (auto i = card.constBegin(); i != card.constEnd(); ++i)
                seen.insert(i.key(), i.value().toInt());
            if (seen != ours.at(k)) {
                ++differing;
                ADD_FAILURE() << "card " << k << " of the export: vobject read "
                              << QJsonDocument(card).toJson(QJsonDocument::Compact).toStdString();
            }
        }
    }
}
