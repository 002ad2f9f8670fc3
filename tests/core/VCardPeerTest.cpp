// Another program reads our vCard files: python-vobject must see every field as stored.
#include "TestSupport.h"
#include "common/TextUtil.h"
#include "vcard/VCardWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Debian's own interpreter: another python3 earlier on PATH may not see Debian's packages.
const char kPython[] = "/usr/bin/python3";

// The peer reader, run as python3 -c with the vCard path as its first argument. It opens the file
// with newline='' so CR LF pairs in values stay as written, and parses every card with
// quoted-printable allowed. Each card becomes an object keyed by the upper-cased property name,
// with the group prefix if there is one. Each key maps to a list of occurrences, each holding its
// value and its parameters as a JSON string. Name and Address values become their component lists,
// and bytes become a length marker. The whole list is printed as one JSON array.
const char kScript[] = R"PY(
import json, sys, vobject
def plain(v):
    if isinstance(v, vobject.vcard.Name):
        return [v.family, v.given, v.additional, v.prefix, v.suffix]
    if isinstance(v, vobject.vcard.Address):
        return [v.box, v.extended, v.street, v.city, v.region, v.code, v.country]
    if isinstance(v, bytes):
        return '<%d bytes>' % len(v)
    return v
with open(sys.argv[1], encoding='utf-8', newline='') as f:
    data = f.read()
cards = []
for card in vobject.readComponents(data, allowQP=True):
    c = {}
    for ch in card.getChildren():
        key = (((ch.group + '.') if ch.group else '') + ch.name).upper()
        c.setdefault(key, []).append(
            {'value': plain(ch.value),
             'params': json.dumps([ch.params, list(ch.singletonparams)])})
    cards.append(c)
print(json.dumps(cards))
)PY";

// One contact for the peer test: the field values handed to the writer, and the text the card's FN
// property must carry when vobject reads it back.
struct PeerContact {
    ContactValues values;
    QString fullName;
};

// A list where the reader may split an unescaped 2.1 value at its commas is
// joined back; in 3.0 and 4.0 every comma is escaped, so a list is a fault.
QString text(const QJsonValue &v, bool joinLists)
{
    // A plain string is returned as it is. An array is joined with commas only when joinLists is
    // set, so a 2.1 value ["Acme", " Inc."] comes back as "Acme, Inc.". Any other value, or an
    // array when joinLists is off, gives a marker carrying its compact JSON, so the failing
    // comparison shows what vobject produced.
    if (v.isString())
        return v.toString();
    if (v.isArray() && joinLists) {
        QStringList parts;
        for (const QJsonValue &p : v.toArray())
            parts << text(p, true);
        return parts.join(QLatin1Char(','));
    }
    return QStringLiteral("<unexpected %1>")
        .arg(QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)));
}

// Always yields exactly count components, padding the ones vobject lacks with empty strings. A
// non-array value therefore gives count-1 bare semicolons. Example:
// ["Müller","Hans","Peter","",""] with count 5 gives "Müller;Hans;Peter;;".
QString components(const QJsonValue &v, bool joinLists, int count)
{
    QStringList parts;
    const QJsonArray a = v.toArray();
    for (int i = 0; i < count; ++i)
        parts << (i < a.size() ? text(a.at(i), joinLists) : QString());
    return parts.join(QLatin1Char(';'));
}

// The note as a reader should show it: its lines joined by LF, less the one
// blank last line the writer drops.
QString expectedNote(const QString &stored)
{
    // Only a single blank last line is removed, so the blank line inside the common note, which
    // separates its paragraphs, stays in the expected text.
    QStringList lines = splitLines(stored);
    if (!lines.isEmpty() && trimControlChars(lines.constLast()).isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

// Converts to std::string so that gtest prints both sides of a failed EXPECT_EQ as readable text.
std::string s(const QString &q)
{
    return q.toStdString();
}

// Cards come out in a fixed order: the common contact, the edge contact, and for 3.0 and 4.0 a
// third contact with escaped characters. The test relies on this order matching vobject's card
// order.
QVector<PeerContact> contacts(VCardVersion version)
{
    QVector<PeerContact> out;
    PeerContact common;
    ContactValues &c = common.values;
    c[InfoType::FirstName] = QStringLiteral("Hans");
    c[InfoType::MiddleName] = QStringLiteral("Peter");
    c[InfoType::LastName] = QStringLiteral("Müller");
    c[InfoType::Phone1] = QStringLiteral("+49 170 1234567");
    c[InfoType::Phone2] = QStringLiteral("030 1234");
    c[InfoType::Phone3] = QStringLiteral("+1 (555) 010-9999");
    c[InfoType::Email1] = QStringLiteral("hans@example.org");
    c[InfoType::Email2] = QStringLiteral("h.m@example.com");
    // The semicolon separates the two ORG components, which the test joins back with ';'. The
    // comma inside the first component must survive unsplit.
    c[InfoType::Organization] = QStringLiteral("Acme, Inc.;Sales");
    // Seven ADR components: box, extended, street, city, region, code and country, with empty box,
    // extended and region.
    c[InfoType::Address] = QStringLiteral(";;Hauptstr. 1, Hinterhaus;Berlin;;10115;Germany");
    c[InfoType::Birthday] = QStringLiteral("1980-05-17");
    // A URL with '~', '?' and '&' must come back byte for byte.
    c[InfoType::Website] = QStringLiteral("https://example.org/~hans?a=1&b=2");
    // vobject reads 2.1 text like 3.0 text: it keeps the first item of a comma
    // list and undoes backslash escapes. 2.1 has neither, so its note holds no
    // comma and no backslash before n, comma or semicolon.
    c[InfoType::Notes] =
        (version == VCardVersion::V21
             ? QStringLiteral("First line; with semicolon\r\nC:\\Temp\\data\r\n\r\n")
             : QStringLiteral("First line, with comma; and semicolon\r\nC:\\new\\folder\r\n\r\n")) +
        QStringLiteral("Grüße ").repeated(20) + QStringLiteral("\r\nlast\r\n");
    // The FN text the test expects: given, middle and family name joined by spaces.
    common.fullName = QStringLiteral("Hans Peter Müller");
    out << common;

    // A value whose encoding ends exactly at a soft break, followed by more properties.
    PeerContact edge;
    edge.values[InfoType::FirstName] = QStringLiteral("Ä").repeated(12);
    edge.values[InfoType::Organization] = QStringLiteral("Ä").repeated(12);
    edge.values[InfoType::Phone1] = QStringLiteral("1");
    // A leading dot and a trailing space must both survive the writer's line handling. There is no
    // final newline here, so expectedNote drops nothing.
    edge.values[InfoType::Notes] = QStringLiteral(". starts with a dot\nends with a space ");
    // A birthday without a year, in the form each version writes it.
    edge.values[InfoType::Birthday] = QStringLiteral("--03-15");
    edge.fullName = QStringLiteral("Ä").repeated(12);
    out << edge;

    // 2.1 has no escapes for these characters, so this contact is written only for 3.0 and 4.0.
    if (version != VCardVersion::V21) {
        // Commas, semicolons and backslashes inside names need the escapes of 3.0 and 4.0.
        PeerContact rfc;
        ContactValues &r = rfc.values;
        r[InfoType::FirstName] = QStringLiteral("Anna, Maria");
        r[InfoType::MiddleName] = QStringLiteral("B\\C");
        r[InfoType::LastName] = QStringLiteral("Smith; Jones");
        r[InfoType::Phone1] = QStringLiteral("111");
        r[InfoType::Phone2] = QStringLiteral("222");
        r[InfoType::Phone3] = QStringLiteral("333");
        r[InfoType::Organization] = QStringLiteral("Back\\slash, Comma; Semi");
        r[InfoType::Address] = QStringLiteral("P.O. Box 1;c/o X, Y;Main St 1\\2;Town;;123;Country");
        r[InfoType::Notes] = QStringLiteral("C:\\new, a;b\n\\n is not a break\nend");
        rfc.fullName = QStringLiteral("Anna, Maria B\\C Smith; Jones");
        out << rfc;
    }
    return out;
}

// Why the peer reader cannot run here, or empty when it can.
QString vobjectMissing()
{
    // Both the interpreter and the module must be present. The module is probed with a 30-second
    // limit, and a timeout counts as missing.
    if (!QFileInfo(QString::fromLatin1(kPython)).isExecutable())
        return QStringLiteral("%1 is missing; the peer reader check needs it").arg(kPython);
    QProcess probe;
    probe.start(QString::fromLatin1(kPython),
                {QStringLiteral("-c"), QStringLiteral("import vobject")});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return QStringLiteral("the Python module vobject is missing (Debian: python3-vobject)");
    return QString();
}

// Writes the contacts to path and gives what vobject reads there, card by card.
void writeAndReadWithVobject(const QString &path, const QVector<ContactValues> &values,
                             VCardVersion version, QJsonArray *cards)
{
    // ASSERT_* here only returns from this function. The caller wraps the call in
    // ASSERT_NO_FATAL_FAILURE so the test stops as well.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(writeVCard(&file, values, version));
    // The file is closed before Python starts, so every written byte is on disk when vobject opens
    // it.
    file.close();
    QProcess py;
    py.start(QString::fromLatin1(kPython),
             {QStringLiteral("-c"), QString::fromLatin1(kScript), path});
    ASSERT_TRUE(py.waitForFinished(60000));
    // vobject's stderr is attached to the failure, so a parse error in the written file is shown.
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    *cards = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
}

// Parameterised by vCard version. Each TEST_P below runs once for 2.1, 3.0 and 4.0.
class VCardPeerTest : public ::testing::TestWithParam<VCardVersion>
{
};

TEST_P(VCardPeerTest, VobjectReadsEveryFieldAsStored)
{
    // A missing peer reader skips the test instead of failing it, with the reason from
    // vobjectMissing.
    if (const QString missing = vobjectMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();

    const VCardVersion version = GetParam();
    const bool v21 = version == VCardVersion::V21;
    const QVector<PeerContact> list = contacts(version);
    QVector<ContactValues> values;
    QStringList fullNames;
    for (const PeerContact &p : list) {
        values.append(p.values);
        fullNames.append(p.fullName);
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QJsonArray cards;
    ASSERT_NO_FATAL_FAILURE(
        writeAndReadWithVobject(dir.filePath(QStringLiteral("peer.vcf")), values, version, &cards));
    // Output that is not a JSON array parses to an empty array, so it fails here rather than in
    // the per-card checks.
    ASSERT_EQ(cards.size(), list.size());

    for (int k = 0; k < list.size(); ++k) {
        SCOPED_TRACE("card " + std::to_string(k + 1));
        const ContactValues &v = list[k].values;
        const QJsonObject card = cards.at(k).toObject();
        // Expects at most one occurrence of the property. Returns the first value, or an undefined
        // QJsonValue when the property is absent.
        auto only = [&](const char *name) {
            const QJsonArray a = card.value(QLatin1String(name)).toArray();
            EXPECT_LE(a.size(), 1) << name;
            return a.isEmpty() ? QJsonValue() : a.at(0).toObject().value(QLatin1String("value"));
        };
        // Every occurrence's value in file order, with 2.1 comma lists joined back.
        auto all = [&](const char *name) {
            QStringList found;
            for (const QJsonValue &e : card.value(QLatin1String(name)).toArray())
                found << text(e.toObject().value(QLatin1String("value")), v21);
            return found;
        };

        // N carries five components: family, given, additional, prefix and suffix. The last two
        // are empty for these contacts, hence the two trailing semicolons.
        EXPECT_EQ(s(components(only("N"), v21, 5)),
                  s(v[InfoType::LastName] + ';' + v[InfoType::FirstName] + ';' +
                    v[InfoType::MiddleName] + ";;"));
        EXPECT_EQ(s(text(only("FN"), v21)), s(list[k].fullName));

        // Empty phone slots are skipped, so the edge contact expects only "1", and the list order
        // is slot order.
        QStringList phones;
        for (InfoType t : {InfoType::Phone1, InfoType::Phone2, InfoType::Phone3})
            if (!v[t].isEmpty())
                phones << v[t];
        EXPECT_EQ(all("TEL"), phones);
        const QJsonArray tels = card.value(QLatin1String("TEL")).toArray();
        // The i-th TEL written is expected to carry the type of the i-th phone slot. The params
        // text is JSON, so the match is a case-insensitive substring anywhere in names or values.
        const char *types[] = {"CELL", "HOME", "WORK"};
        for (int i = 0; i < tels.size() && i < 3; ++i) {
            EXPECT_TRUE(tels.at(i)
                            .toObject()
                            .value(QLatin1String("params"))
                            .toString()
                            .contains(QLatin1String(types[i]), Qt::CaseInsensitive))
                << types[i];
        }

        QStringList emails;
        for (InfoType t : {InfoType::Email1, InfoType::Email2, InfoType::Email3, InfoType::Email4,
                           InfoType::Email5})
            if (!v[t].isEmpty())
                emails << v[t];
        EXPECT_EQ(all("EMAIL"), emails);

        // An empty field must produce no property at all, not an empty one.
        if (v[InfoType::Organization].isEmpty()) {
            EXPECT_FALSE(card.contains(QLatin1String("ORG")));
        } else {
            QStringList org;
            // ORG comes back as a component list. Joining it with ';' rebuilds the stored "Acme,
            // Inc.;Sales".
            for (const QJsonValue &p : only("ORG").toArray())
                org << text(p, v21);
            EXPECT_EQ(s(org.join(QLatin1Char(';'))), s(v[InfoType::Organization]));
        }
        if (v[InfoType::Address].isEmpty()) {
            EXPECT_FALSE(card.contains(QLatin1String("ADR")));
        } else {
            EXPECT_EQ(s(components(only("ADR"), v21, 7)), s(v[InfoType::Address]));
        }
        for (const auto &[name, type] :
             {std::pair{"BDAY", InfoType::Birthday}, std::pair{"URL", InfoType::Website}}) {
            SCOPED_TRACE(name);
            if (v[type].isEmpty()) {
                EXPECT_FALSE(card.contains(QLatin1String(name)));
            } else {
                // Only the yearless birthday under 4.0 has a different expected form. Every other
                // BDAY and URL must match the stored text.
                const bool yearless40 = type == InfoType::Birthday &&
                                        version == VCardVersion::V40 &&
                                        v[type] == QLatin1String("--03-15");
                EXPECT_EQ(s(text(only(name), v21)), yearless40 ? "--0315" : s(v[type]));
            }
        }
        QString note = text(only("NOTE"), v21);
        // The script keeps CR LF inside values, while expectedNote joins lines with LF, so both
        // sides are brought to LF first.
        note.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        EXPECT_EQ(s(note), s(expectedNote(v[InfoType::Notes])));
    }
}

// The properties a contact keeps beyond the fields, as vobject reads them. vobject
// keeps only the text before the first comma of a URI value (a data: URI, GEO), so
// those are checked in the file itself.
TEST_P(VCardPeerTest, VobjectReadsTheKeptProperties)
{
    if (const QString missing = vobjectMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const VCardVersion version = GetParam();
    // vobject reads 2.1 text as 3.0 text (a comma splits it, a quoted-printable break
    // stays CR LF): our own reader is the check of 2.1's kept properties.
    if (version == VCardVersion::V21)
        GTEST_SKIP() << "vobject reads 2.1 values by 3.0 rules";
    ContactValues v;
    v[InfoType::FirstName] = QStringLiteral("Zoë");
    v[InfoType::LastName] = QStringLiteral("Ångström");
    v[InfoType::Phone1] = QStringLiteral("111");
    v[InfoType::Uid] = QStringLiteral("urn:uuid:0b6f2a44-1c1e-4b8e-9d43-2f7a9e1c0d11");
    v[InfoType::Revision] = QStringLiteral("20261217T101500Z");
    // Eight header bytes followed by 60 filler bytes, 68 bytes in all. This is enough for the
    // base64 line to be folded by the writer.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(60, 'p');
    // The Card field holds whole property lines that the writer keeps next to the fields. Its N
    // adds a prefix and a suffix. The escaped comma in TITLE and the escaped n in X-CUSTOM must
    // read back as a plain comma and a real LF.
    v[InfoType::Card] =
        QStringLiteral("N:;;;Dr.;Jr.\nTITLE:Head of R&D\\, Europe\nTEL;TYPE=fax,work:+1 555 0100\n"
                       "item1.X-SOCIALPROFILE;TYPE=twitter:https://x.example/zoe\n"
                       "item1.X-ABLabel:Mein Profil\nX-CUSTOM;X-LEVEL=2:grün\\nblau\n"
                       "GEO:geo:52.5,13.4\nLOGO:data:image/png;base64,") +
        QString::fromLatin1(png.toBase64());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kept.vcf"));
    QJsonArray cards;
    ASSERT_NO_FATAL_FAILURE(writeAndReadWithVobject(path, {v}, version, &cards));
    ASSERT_EQ(cards.size(), 1);
    const QJsonObject card = cards.at(0).toObject();
    auto values = [&](const char *name) {
        QStringList out;
        for (const QJsonValue &e : card.value(QLatin1String(name)).toArray())
            out << text(e.toObject().value(QLatin1String("value")), true);
        return out;
    };
    auto params = [&](const char *name) {
        const QJsonArray a = card.value(QLatin1String(name)).toArray();
        return a.isEmpty() ? QString()
                           : a.at(0).toObject().value(QLatin1String("params")).toString();
    };
    // Indices 3 and 4 are the prefix and suffix in the order the script emits Name components.
    const QJsonArray n = card.value(QLatin1String("N"))
                             .toArray()
                             .at(0)
                             .toObject()
                             .value(QLatin1String("value"))
                             .toArray();
    EXPECT_EQ(s(text(n.at(3), true)), "Dr.");
    EXPECT_EQ(s(text(n.at(4), true)), "Jr.");
    EXPECT_EQ(values("TITLE"), QStringList{QStringLiteral("Head of R&D, Europe")});
    // The TEL from Phone1 comes first and the TEL kept from Card second. The fax parameters are
    // therefore read from index 1.
    EXPECT_EQ(values("TEL"), (QStringList{QStringLiteral("111"), QStringLiteral("+1 555 0100")}));
    const QString faxParams = card.value(QLatin1String("TEL"))
                                  .toArray()
                                  .at(1)
                                  .toObject()
                                  .value(QLatin1String("params"))
                                  .toString();
    EXPECT_TRUE(faxParams.contains(QLatin1String("FAX"), Qt::CaseInsensitive)) << s(faxParams);
    EXPECT_TRUE(faxParams.contains(QLatin1String("WORK"), Qt::CaseInsensitive)) << s(faxParams);
    // The script puts the group before the name and upper-cases both, so item1.X-SOCIALPROFILE is
    // looked up as ITEM1.X-SOCIALPROFILE.
    EXPECT_EQ(values("ITEM1.X-SOCIALPROFILE"),
              QStringList{QStringLiteral("https://x.example/zoe")});
    EXPECT_EQ(values("ITEM1.X-ABLABEL"), QStringList{QStringLiteral("Mein Profil")});
    EXPECT_EQ(values("X-CUSTOM"), QStringList{QStringLiteral("grün\nblau")});
    EXPECT_TRUE(params("X-CUSTOM").contains(QLatin1String("X-LEVEL"))) << s(params("X-CUSTOM"));
    EXPECT_EQ(values("UID"), QStringList{v[InfoType::Uid]});
    EXPECT_EQ(values("REV"), QStringList{v[InfoType::Revision]});
    // The URI values, from the file: unfolded, each in its version's form.
    const QString written =
        QString::fromUtf8(fileBytes(path)).replace(QLatin1String("\r\n "), QString());
    // The CR LF on both sides makes this match a whole property line, not a fragment.
    EXPECT_TRUE(written.contains(QLatin1String("\r\nGEO:geo:52.5,13.4\r\n"))) << s(written);
    const QString base64 = QString::fromLatin1(png.toBase64());
    // 4.0 keeps the data: URI. 3.0 writes the inline-binary form with the bare base64 after the
    // colon.
    const QString logo = version == VCardVersion::V40
                             ? QStringLiteral("LOGO:data:image/png;base64,") + base64
                             : QStringLiteral("LOGO;ENCODING=b;TYPE=PNG:") + base64;
    EXPECT_TRUE(written.contains(logo)) << s(written);
    // vobject's own reading of LOGO is only required to yield some value, since its content is
    // checked in the file above.
    EXPECT_FALSE(values("LOGO").isEmpty());
}

// Runs both tests for the three versions and names each instance V21, V30 or V40. Any other enum
// value is named "unknown".
INSTANTIATE_TEST_SUITE_P(Versions, VCardPeerTest,
                         ::testing::Values(VCardVersion::V21, VCardVersion::V30, VCardVersion::V40),
                         [](const ::testing::TestParamInfo<VCardVersion> &version) {
                             switch (version.param) {
                             case VCardVersion::V21:
                                 return std::string("V21");
                             case VCardVersion::V30:
                                 return std::string("V30");
                             case VCardVersion::V40:
                                 return std::string("V40");
                             }
                             return std::string("unknown");
                         });

} // namespace
