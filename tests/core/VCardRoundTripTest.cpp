// Our own files come back whole: random contacts with every field and kept properties
// written in each vCard version and read again give back every value.
#include "TestSupport.h"
#include "contact/ExtraProperties.h"
#include "contact/PhotoCodec.h"
#include "vcard/VCardReader.h"
#include "vcard/VCardWriter.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// Pieces of text that have broken readers and writers: the separators and escapes
// of vCard, quotes, quoted-printable's "=", characters beyond Latin-1 and beyond the
// BMP.
const char *const kPieces[] = {"Anna",  "Zoë",   "ß",   "Ω",  "😀", "€",    "a,b", "a;b",
                               "C:\\x", "\"q\"", "=3D", "x=", "é", "Ünal", "o'k", "1,5"};

QString piece(QRandomGenerator &rng)
{
    return QString::fromUtf8(kPieces[rng.bounded(int(std::size(kPieces)))]);
}

// Words joined by single blanks: the reader trims values and folds runs of blanks,
// which no written value has.
QString text(QRandomGenerator &rng, int maxWords, bool semicolons = true)
{
    QStringList words;
    const int n = 1 + rng.bounded(maxWords);
    for (int i = 0; i < n; ++i) {
        QString w = piece(rng);
        if (!semicolons)
            w.replace(u';', u'.');
        words.append(w);
    }
    QString out = words.join(u' ');
    // A value never begins with "=": the reader drops that as a broken soft break.
    while (out.startsWith(u'='))
        out.remove(0, 1);
    return out.isEmpty() ? QStringLiteral("x") : out;
}

QString maybe(QRandomGenerator &rng, const QString &value)
{
    return rng.bounded(4) == 0 ? QString() : value;
}

const QByteArray kJpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(300, 'j');
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(90, 'p');

struct BirthdayForm {
    const char *stored;
    const char *comesBack;
};
const BirthdayForm kBirthdays[] = {
    {"1990-07-04", "1990-07-04"}, {"4.7.1990", "1990-07-04"}, {"19900704", "1990-07-04"},
    {"--03-15", "--03-15"},       {"1604-03-15", "--03-15"},  {"", ""},
};

struct RandomContact {
    ContactValues values;
    QString birthdayBack;
};

RandomContact randomContact(quint32 seed)
{
    QRandomGenerator rng(seed);
    ContactValues v;
    // Every combination of names, none at all included.
    const int names = rng.bounded(8);
    if (names & 1)
        v[InfoType::FirstName] = text(rng, 2);
    if (names & 2)
        v[InfoType::MiddleName] = text(rng, 2);
    if (names & 4)
        v[InfoType::LastName] = text(rng, 3);
    v[InfoType::Organization] = maybe(rng, text(rng, 3, false));
    QStringList parts;
    for (int i = 0; i < 7; ++i)
        parts.append(rng.bounded(3) == 0 ? QString() : text(rng, 2, false));
    if (std::any_of(parts.cbegin(), parts.cend(), [](const QString &p) { return !p.isEmpty(); }))
        v[InfoType::Address] = maybe(rng, parts.join(u';'));
    const int phones = rng.bounded(4);
    for (int i = 0; i < phones; ++i)
        v.values[int(InfoType::Phone1) + i] = QStringLiteral("+49 (30) %1").arg(rng.bounded(99999));
    const int emails = rng.bounded(6);
    for (int i = 0; i < emails; ++i)
        v.values[int(InfoType::Email1) + i] = QStringLiteral("p%1@example.org").arg(i);
    v[InfoType::Website] = maybe(rng, QStringLiteral("https://example.org/a,b?x=1&y=ä"));
    QStringList noteLines;
    const int lines = rng.bounded(4);
    for (int i = 0; i < lines; ++i)
        noteLines.append(text(rng, 6));
    v[InfoType::Notes] = noteLines.join(QLatin1String("\r\n"));
    const BirthdayForm &b = kBirthdays[rng.bounded(int(std::size(kBirthdays)))];
    v[InfoType::Birthday] = QString::fromLatin1(b.stored);
    const int photo = rng.bounded(3);
    if (photo > 0)
        v[InfoType::Photo] = photoValueFromBytes(photo == 1 ? kJpeg : kPng);

    // Kept properties, each only where the reader cannot take it for a field.
    QList<ExtraProperty> kept;
    auto add = [&](const char *group, const char *name, const char *params, const QString &value) {
        kept.append({QString::fromLatin1(group), QString::fromLatin1(name),
                     QString::fromLatin1(params), value});
    };
    if (rng.bounded(2))
        add("", "TITLE", "", escapeExtraValue(text(rng, 4)));
    if (rng.bounded(2))
        add("", "X-PENNACARD-TEST", "X-LEVEL=2", escapeExtraValue(text(rng, 4)));
    if (rng.bounded(2))
        add("", "TEL", "TYPE=fax,work", QStringLiteral("+1 555 0100"));
    if (rng.bounded(2))
        add("", "NICKNAME", "", QStringLiteral("Bo"));
    if (rng.bounded(2))
        add("", "CATEGORIES", "", QStringLiteral("friends,work"));
    if (rng.bounded(2))
        add("", "GEO", "", QStringLiteral("geo:52.5,13.4"));
    if (rng.bounded(2)) {
        add("item1", "X-SOCIALPROFILE", "TYPE=twitter", QStringLiteral("https://x.example/zoe"));
        add("item1", "X-ABLabel", "", escapeExtraValue(text(rng, 2)));
    }
    if (rng.bounded(2))
        add("", "N", "",
            QStringLiteral(";;;") + escapeExtraValue(text(rng, 2)) + u';' +
                escapeExtraValue(text(rng, 1)));
    if (rng.bounded(3) == 0)
        add("", "LOGO", "",
            QLatin1String("data:image/png;base64,") + QString::fromLatin1(kPng.toBase64()));
    if (emails == 5 && rng.bounded(2))
        add("", "EMAIL", "TYPE=home", QStringLiteral("sixth@example.org"));
    if (!v[InfoType::Address].isEmpty() && rng.bounded(2))
        add("", "ADR", "TYPE=work",
            QStringLiteral(";;") + escapeExtraValue(text(rng, 2)) +
                QStringLiteral(";Town;;12345;Land"));
    v[InfoType::Card] = joinExtraProperties(kept);
    v[InfoType::Uid] = QStringLiteral("urn:uuid:%1").arg(seed);
    return {v, QString::fromLatin1(b.comesBack)};
}

// A kept property as a comparable line: the types as a sorted set (2.1 writes them
// bare and they come back one TYPE each), the other parameters as written.
QString comparable(const ExtraProperty &p)
{
    QStringList types = p.types();
    std::sort(types.begin(), types.end());
    QStringList others;
    for (const QString &param : splitExtraParams(p.params))
        if (!param.startsWith(QLatin1String("TYPE="), Qt::CaseInsensitive) && param.contains(u'='))
            others.append(param);
    return p.group.toLower() + u'.' + p.name.toUpper() + u'[' + types.join(u',') + u'|' +
           others.join(u';') + QLatin1String("]:") + p.value;
}

QStringList comparableKept(const QString &stored)
{
    QStringList out;
    for (const ExtraProperty &p : parseExtraProperties(stored))
        out.append(comparable(p));
    out.sort();
    return out;
}

void expectRoundTrip(quint32 seed, VCardVersion version)
{
    const RandomContact c = randomContact(seed);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(writeVCard(&buffer, {c.values}, version));
    const VCardReadResult read = readVCard(buffer.data());
    ASSERT_EQ(read.contacts.size(), 1) << buffer.data().toStdString();
    const ContactValues &got = read.contacts.constFirst();
    for (int i = 0; i < kInfoTypeCount; ++i) {
        const InfoType t = infoTypeAt(i);
        const QString expected = t == InfoType::Birthday ? c.birthdayBack : c.values[t].trimmed();
        EXPECT_EQ(got[t], expected) << infoTypeName(t).toStdString() << "\n"
                                    << buffer.data().toStdString();
    }
    EXPECT_EQ(got[InfoType::Uid], c.values[InfoType::Uid]);
    EXPECT_EQ(toStd(comparableKept(keptText(got))), toStd(comparableKept(keptText(c.values))))
        << buffer.data().toStdString();
}

struct VersionCase {
    VCardVersion version;
    const char *name;
};

class OwnFilesRoundTrip : public ::testing::TestWithParam<VersionCase>
{
};

// Seeds that once failed stay here as fixed cases.
const quint32 kFixedSeeds[] = {1, 2, 3};

TEST_P(OwnFilesRoundTrip, RandomContactsComeBackWhole)
{
    for (const quint32 seed : kFixedSeeds) {
        SCOPED_TRACE(testing::Message() << "fixed seed " << seed);
        expectRoundTrip(seed, GetParam().version);
    }
    // New seeds every run, each named when it fails, so that it can join the fixed ones.
    const quint32 base = QRandomGenerator::global()->generate();
    for (quint32 i = 0; i < 300; ++i) {
        const quint32 seed = base + i;
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        expectRoundTrip(seed, GetParam().version);
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, OwnFilesRoundTrip,
                         ::testing::Values(VersionCase{VCardVersion::V21, "v21"},
                                           VersionCase{VCardVersion::V30, "v30"},
                                           VersionCase{VCardVersion::V40, "v40"}),
                         [](const auto &test) { return std::string(test.param.name); });

} // namespace
