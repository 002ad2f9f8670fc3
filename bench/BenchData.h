/*
 * Builds benchmark address books from integers alone. An Rng seeded from a contact's index drives
 * every choice in makeContact, which draws names, phones, mails, an address, notes and a birthday
 * from the string tables and birthdayText. Photos are not made per contact: makePhotos encodes
 * eight small JPEGs and one large one, and makeContact needs that Photos to copy a stored value
 * from. A second Rng for the names lets a duplicate reuse an earlier contact's name draws while
 * the rest of it still comes from its own index.
 */
#pragma once
// Deterministic synthetic address books for the benchmarks: the same seed gives the
// same contacts on every machine, so figures of two runs describe the same data.
#include "contact/InfoType.h"
#include "contact/PhotoCodec.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

namespace bench
{

// A small xorshift generator: std::mt19937 would do, but its distributions differ
// between standard libraries and the data must not.
class Rng
{
public:
    // The multiply-and-add spreads neighbouring seeds apart. Seed 0 gives state 1, and a nonzero
    // state matters because xorshift maps zero to zero for ever.
    explicit Rng(uint64_t seed) : m_s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // One 64-bit xorshift step: three shift-and-xor passes, with the new state also the result.
    uint64_t next()
    {
        m_s ^= m_s << 13;
        m_s ^= m_s >> 7;
        m_s ^= m_s << 17;
        return m_s;
    }
    // Reduces next() modulo n, so n must be positive; below(3) gives 0, 1 or 2.
    int below(int n) { return int(next() % uint64_t(n)); }
    // True with probability perMille/1000: chance(10) holds for about one call in a hundred.
    bool chance(int perMille) { return below(1000) < perMille; }
    // N comes from the array's type, so pick(kCity) draws among its 10 entries without a separate
    // count.
    template <size_t N> const char16_t *pick(const char16_t *const (&a)[N])
    {
        return a[below(int(N))];
    }

private:
    uint64_t m_s;
};

// Names in many scripts, accented Latin ones most common, as a real book holds them.
inline const char16_t *const kFirst[] = {
    u"Anne",    u"José",    u"Zoë",       u"Łukasz", u"Şükrü", u"Ørjan",  u"François",   u"Émilie",
    u"Jürgen",  u"Çağla",   u"Ana",       u"Mehmet", u"Søren", u"Ñuño",   u"Dvořák",     u"Ægir",
    u"Márta",   u"Tomáš",   u"Ines",      u"John",   u"Mary",  u"Robert", u"Linda",      u"Michael",
    u"Sarah",   u"David",   u"Laura",     u"Peter",  u"Olga",  u"Chen",   u"Αλέξανδρος", u"Ελένη",
    u"Дмитрий", u"Наталья", u"Олександр", u"太郎",   u"美咲",  u"明",     u"محمد",       u"فاطمة",
    u"דוד",     u"שרה",     u"अर्जुन",      u"प्रिया",  u"민준",  u"서연",   u"Nguyễn",     u"Thảo",
    u"Ólafur",  u"Ğülşen",
};
inline const char16_t *const kMiddle[] = {u"Marie", u"J.",       u"van", u"de la",
                                          u"Ibn",   u"Elżbieta", u"Åsa", u"Q."};
inline const char16_t *const kLast[] = {
    u"Smith",     u"Müller",   u"García", u"Öztürk",    u"Nowak",    u"Lefèvre",   u"Ødegård",
    u"Kowalczyk", u"Şahin",    u"Novák",  u"Fernández", u"Rossi",    u"Johansson", u"O'Brien",
    u"Dubois",    u"Jensen",   u"Silva",  u"Brown",     u"Wilson",   u"Taylor",    u"Anderson",
    u"Martin",    u"Lee",      u"Walker", u"Hall",      u"Young",    u"King",      u"Παπαδόπουλος",
    u"Иванов",    u"Шевченко", u"山田",   u"佐藤",      u"王",       u"김",        u"العلي",
    u"כהן",       u"शर्मा",     u"Trần",   u"Þórsson",   u"Ąžuolas",  u"Łęcki",     u"Zäch",
    u"Çelik",     u"Yılmaz",   u"Ünal",   u"Ivić",      u"Đorđević",
};
inline const char16_t *const kStreet[] = {u"Main St",     u"Hauptstraße",  u"Rue de l'Église",
                                          u"Calle Mayor", u"İstiklal Cd.", u"ul. Świętokrzyska",
                                          u"Via Roma",    u"Tverskaya ul."};
inline const char16_t *const kCity[] = {u"Springfield", u"München",  u"Paris", u"Sevilla",
                                        u"İstanbul",    u"Kraków",   u"Roma",  u"Москва",
                                        u"東京",        u"Reykjavík"};
inline const char16_t *const kOrg[] = {
    u"Acme Corp", u"Müller & Söhne GmbH",       u"Société Générale; Paris", u"Ünlü A.Ş.", u"",
    u"",          u"Kestrel, Hart and Partners"};
// These lines hold quotes, semicolons, commas, a colon and a backslash, characters that vCard and
// CSV give special meaning.
inline const char16_t *const kNoteLine[] = {
    u"Met at the conference in Lyon.",
    u"Prefers e-mail; call only after 18:00.",
    u"Birthday party: bring the cake, \"the good one\".",
    u"Allergic to nuts — tell the caterer.",
    u"Kids: Jan (7), Ola (4)",
    u"Zahlt per Überweisung, Konto bei der Sparkasse.",
    u"See also: old address\\notes",
};

// A handful of real JPEG files of typical photo size, and one of about 2 MB.
struct Photos {
    // Eight entries, one per k in makePhotos, with sides from 96 to 152 pixels.
    QVector<QString> small; // stored photo values (base64 in lines of 76)
    // The single large photo, shared by every contact whose index ends a block of 20,000.
    QString huge;
};

// Encodes image as JPEG into memory rather than a file, at a quality from 0 to 100.
inline QByteArray jpegBytes(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

inline Photos makePhotos()
{
    Photos p;
    for (int k = 0; k < 8; ++k) {
        // The side is 96 + 8k: k = 0 gives 96 and k = 7 gives 152.
        QImage img(96 + 8 * k, 96 + 8 * k, QImage::Format_RGB32);
        img.fill(QColor::fromHsv((k * 45) % 360, 160, 220));
        QPainter paint(&img);
        paint.setBrush(QColor::fromHsv((k * 45 + 180) % 360, 200, 120));
        // The rectangle shrinks by 16 pixels on each side and 8 at the top but reaches 24 below
        // the image, so the ellipse is cut off at the bottom edge.
        paint.drawEllipse(img.rect().adjusted(16, 8, -16, 24));
        paint.end();
        // A little noise so the JPEG does not collapse to a few hundred bytes.
        Rng r(100 + k);
        // Every third pixel of each row gets its low five (blue) bits flipped, and the seed 100 +
        // k keeps each photo's noise fixed.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); x += 3)
                img.setPixel(x, y, img.pixel(x, y) ^ uint(r.below(32)));
        p.small.append(photoValueFromBytes(jpegBytes(img, 85)));
    }
    // Noise compresses badly: 1200 x 1200 at quality 97 is about 2 MB.
    QImage big(1200, 1200, QImage::Format_RGB32);
    Rng r(7);
    for (int y = 0; y < big.height(); ++y) {
        // Writing whole rows through scanLine avoids a setPixel call for each of the 1.44 million
        // pixels.
        auto *line = reinterpret_cast<QRgb *>(big.scanLine(y));
        for (int x = 0; x < big.width(); ++x)
            line[x] = qRgb(r.below(256), r.below(256), r.below(256));
    }
    p.huge = photoValueFromBytes(jpegBytes(big, 97));
    return p;
}

inline QString birthdayText(Rng &r)
{
    // Days stop at 28, so every month gives a real date, and years run from 1930 to 2009. The
    // declarators are initialized in order, so y, m and d take r's draws in that order.
    const int y = 1930 + r.below(80), m = 1 + r.below(12), d = 1 + r.below(28);
    auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
    static const char *months[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
    // With y = 1975, m = 3 and d = 7, the eight cases give 1975-03-07, 3/7/1975, 07.03.1975,
    // --03-07, 7 March 1975, 19750307, March 1975 and 1604-03-07.
    switch (r.below(8)) {
    case 0:
        return QStringLiteral("%1-%2-%3").arg(y).arg(two(m), two(d));
    case 1:
        return QStringLiteral("%1/%2/%3").arg(m).arg(d).arg(y);
    case 2:
        return QStringLiteral("%1.%2.%3").arg(two(d), two(m)).arg(y);
    case 3:
        return QStringLiteral("--%1-%2").arg(two(m), two(d));
    case 4:
        return QStringLiteral("%1 %2 %3").arg(d).arg(QLatin1String(months[m - 1])).arg(y);
    case 5:
        return QStringLiteral("%1%2%3").arg(y).arg(two(m), two(d));
    case 6:
        return QStringLiteral("%1 %2").arg(QLatin1String(months[m - 1])).arg(y);
    default:
        return QStringLiteral("1604-%1-%2").arg(two(m), two(d));
    }
}

// Contact `i` of any book made with this generator: the same i gives the same contact.
// About 1% repeat an earlier contact's full name (the duplicates the delete case removes);
// in a small share the ugly cases: no name at all, a 5,000-character note, a 2 MB photo.
inline ContactValues makeContact(qint64 i, const Photos &photos)
{
    Rng r(uint64_t(i) + 1);
    ContactValues c;
    // Only contacts from 200 on can be duplicates, and only they spend one of r's draws on the
    // test.
    const bool duplicate = i >= 200 && r.chance(10);
    // A duplicate seeds names with j + 1 for a random earlier j, the seed contact j's own names
    // generator got, so it makes j's first, middle and last name choices.
    Rng names(duplicate ? uint64_t(r.below(int(i))) + 1 : uint64_t(i) + 1);
    // For a non-duplicate, names and r share a seed, and this discarded step starts names one
    // output after r.
    names.next();
    // Drawn only for non-duplicates: about 0.5% of them get no name fields at all.
    const bool unnamed = !duplicate && r.chance(5);
    if (!unnamed) {
        c[InfoType::FirstName] = QString::fromUtf16(names.pick(kFirst));
        if (names.chance(150))
            c[InfoType::MiddleName] = QString::fromUtf16(names.pick(kMiddle));
        c[InfoType::LastName] = QString::fromUtf16(names.pick(kLast));
    }
    // One to three phones go into Phone1 onward by adding k to the index, so the phone types must
    // follow each other in InfoType; a phone looks like "+44 123 4567890".
    const int phones = 1 + r.below(3);
    for (int k = 0; k < phones; ++k)
        c.values[int(InfoType::Phone1) + k] = QStringLiteral("+%1 %2 %3")
                                                  .arg(1 + r.below(98))
                                                  .arg(100 + r.below(900))
                                                  .arg(1000000 + r.below(9000000));
    const int mails = 1 + r.below(3);
    for (int k = 0; k < mails; ++k)
        c.values[int(InfoType::Email1) + k] =
            QStringLiteral("user%1.%2@example%3.org").arg(i).arg(k).arg(r.below(50));
    // In 70% of contacts the address has seven fields split by semicolons, such as "PO Box 42;;17
    // Via Roma;Roma;;54321;", with the unused ones left blank.
    if (r.chance(700))
        c[InfoType::Address] =
            QStringLiteral("PO Box %1;;%2 %3;%4;;%5;")
                .arg(r.below(999))
                .arg(1 + r.below(200))
                .arg(QString::fromUtf16(r.pick(kStreet)), QString::fromUtf16(r.pick(kCity)))
                .arg(10000 + r.below(89999));
    c[InfoType::Organization] = QString::fromUtf16(r.pick(kOrg));
    if (r.chance(300))
        c[InfoType::Website] = QStringLiteral("https://example.org/~u%1").arg(i);
    if (r.chance(600))
        c[InfoType::Birthday] = birthdayText(r);
    if (r.chance(400)) {
        QStringList lines;
        const int n = 1 + r.below(4);
        for (int k = 0; k < n; ++k)
            lines.append(QString::fromUtf16(r.pick(kNoteLine)));
        c[InfoType::Notes] = lines.join(QStringLiteral("\r\n"));
    }
    // About 0.2% of contacts get note lines repeated until there are at least 5,000 characters,
    // cut to exactly 5,000, and this replaces any short note drawn above.
    if (r.chance(2)) {
        QString longNote;
        while (longNote.size() < 5000)
            longNote += QString::fromUtf16(r.pick(kNoteLine)) + u' ';
        longNote.truncate(5000);
        c[InfoType::Notes] = longNote;
    }
    // Contacts 19999, 39999 and so on get the large photo whatever r says, and they skip the 5%
    // draw for a small one.
    if (i % 20000 == 19999)
        c[InfoType::Photo] = photos.huge;
    else if (r.chance(50))
        c[InfoType::Photo] = photos.small[r.below(int(photos.small.size()))];
    return c;
}

} // namespace bench
