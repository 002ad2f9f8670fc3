// What other programs wrote comes back unchanged: every card of the corpus
// (../shared/corpus/vcard) and of the golden inputs is imported, exported in its own
// version and read again, and compared with what was read the first time, property by
// property (group, name, parameters, value). A difference is allowed only when it is one
// of the normalisations the README lists; the table below is that list.
#include "TestSupport.h"
#include "contact/ContactCard.h"
#include "contact/PhotoCodec.h"
#include "testconfig.h"
#include "vcard/VCardReader.h"
#include "vcard/VCardWriter.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QMap>

#include <functional>

namespace
{

// One property as a line that two spellings of the same property share: the group in
// lower case, the name in upper case, the TYPE values as a sorted set of lower-case
// words ("PREF=1" is the type "pref"), the other parameters sorted, the value with its
// escapes undone part by part.
QString comparable(const ExtraProperty &p)
{
    QStringList types = p.types();
    QStringList others;
    for (const QString &param : splitExtraParams(p.params)) {
        const qsizetype eq = param.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = param.left(eq).trimmed().toUpper();
        if (key == QLatin1String("TYPE"))
            continue;
        if (key == QLatin1String("PREF")) {
            types.append(QStringLiteral("pref"));
            continue;
        }
        others.append(key + u'=' + param.mid(eq + 1));
    }
    for (QString &t : types)
        t = t.toLower();
    types.sort();
    types.removeDuplicates();
    others.sort();
    QStringList parts;
    for (const QString &part : splitEscapedValue(p.value, u';'))
        parts.append(unescapeExtraValue(part));
    return p.group.toLower() + u'.' + p.name.toUpper() + u'[' + types.join(u',') + u'|' +
           others.join(u';') + QLatin1String("]:") + parts.join(u';');
}

QStringList comparableCard(const ContactValues &v)
{
    QStringList out;
    for (const CardProperty &c : parseCard(v[InfoType::Card]))
        if (c.role != CardRole::Version)
            out.append(comparable(c.property));
    out.sort();
    return out;
}

// The normalisations of the README, each a property that may be present on one side only.
struct Normalisation {
    const char *what;
    std::function<bool(const QString &line, bool addedByUs)> covers;
};

const Normalisation kNormalisations[] = {
    {"a card without a UID gets one (made from its values)",
     [](const QString &line, bool added) {
         return added && line.startsWith(QLatin1String(".UID["));
     }},
    {"a card without an FN gets one (its names, else its organisation, e-mail or phone)",
     [](const QString &line, bool added) {
         return added && line.startsWith(QLatin1String(".FN["));
     }},
    {"a 2.1 or 3.0 card without N gets one",
     [](const QString &line, bool added) {
         return added && line.startsWith(QLatin1String(".N["));
     }},
    {"a picture given as a data: URI in 2.1 or 3.0 is written as that version's base64, "
     "without VALUE=uri",
     [](const QString &line, bool added) {
         return line.startsWith(QLatin1String(".PHOTO[")) && line.endsWith(u':') &&
                (added ? line.contains(QLatin1String("|]:"))
                       : line.contains(QLatin1String("VALUE="), Qt::CaseInsensitive));
     }},
    {"an FN made for a nameless card is marked so",
     [](const QString &line, bool added) {
         return added && line.startsWith(QLatin1String(".X-PENNACARD-NO-NAME["));
     }},
};

VCardVersion ownVersion(const ContactValues &v)
{
    const QString version = cardVersion(parseCard(v[InfoType::Card]));
    if (version == QLatin1String("2.1"))
        return VCardVersion::V21;
    if (version == QLatin1String("4.0"))
        return VCardVersion::V40;
    return VCardVersion::V30;
}

struct Tally {
    int cards = 0, properties = 0, normalised = 0;
    QMap<QString, int> byNormalisation;
};

// Compares one file's cards with their export; reports each unexplained difference.
void compareFile(const QString &path, Tally *tally)
{
    const VCardReadResult read = readVCardFiles({path});
    for (qsizetype k = 0; k < read.contacts.size(); ++k) {
        const ContactValues &in = read.contacts.at(k);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(writeVCard(&out, {in}, ownVersion(in)));
        const VCardReadResult again = readVCard(out.data());
        ASSERT_EQ(again.contacts.size(), 1) << path.toStdString() << " card " << k;
        const ContactValues &back = again.contacts.constFirst();
        EXPECT_EQ(back[InfoType::Photo], in[InfoType::Photo])
            << path.toStdString() << " card " << k << ": the photo";
        const QStringList before = comparableCard(in);
        const QStringList after = comparableCard(back);
        ++tally->cards;
        tally->properties += before.size();
        // The two sorted lists, walked side by side.
        qsizetype i = 0, j = 0;
        auto explain = [&](const QString &line, bool added) {
            for (const Normalisation &n : kNormalisations) {
                if (n.covers(line, added)) {
                    ++tally->normalised;
                    ++tally->byNormalisation[QString::fromLatin1(n.what)];
                    return;
                }
            }
            ADD_FAILURE() << path.toStdString() << " card " << k << ": "
                          << (added ? "written but not read: " : "read but not written: ")
                          << line.toStdString() << "\n"
                          << out.data().toStdString();
        };
        while (i < before.size() || j < after.size()) {
            if (i < before.size() && j < after.size() && before.at(i) == after.at(j)) {
                ++i;
                ++j;
            } else if (j >= after.size() || (i < before.size() && before.at(i) < after.at(j))) {
                explain(before.at(i++), false);
            } else {
                explain(after.at(j++), true);
            }
        }
    }
}

QStringList vcardFiles(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, {"*.vcf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains(QLatin1String(".expected")))
            files.append(path);
    }
    files.sort();
    return files;
}

} // namespace

TEST(CorpusRoundTrip, EveryPropertyComesBackOrIsAListedNormalisation)
{
    QStringList files = vcardFiles(QStringLiteral(PENNACARD_TEST_DATA_DIR "/golden"));
    const QString corpus = QStringLiteral(PENNACARD_CORPUS_DIR "/vcard");
    const bool withCorpus = QDir(corpus).exists();
    if (withCorpus)
        files += vcardFiles(corpus);
    Tally tally;
    for (const QString &path : std::as_const(files))
        compareFile(path, &tally);
    std::printf("%d cards, %d properties, %d normalised\n", tally.cards, tally.properties,
                tally.normalised);
    for (auto it = tally.byNormalisation.cbegin(); it != tally.byNormalisation.cend(); ++it)
        std::printf("  %5d  %s\n", it.value(), qPrintable(it.key()));
    if (!withCorpus)
        GTEST_SKIP() << "corpus folder not found (" << corpus.toStdString()
                     << "): only the golden inputs were compared";
    EXPECT_GT(tally.cards, 1500);
    EXPECT_GT(tally.properties, 5000);
}
