// Which entries of the list the duplicate removal deletes.
#include "exchange/DuplicateFinder.h"

#include <gtest/gtest.h>

namespace
{

// Entries get their full name, two empty strings and a number counting 1, 2, 3 in list order.
ContactList listOf(const QStringList &fullNames)
{
    ContactList list;
    int no = 1;
    for (const QString &name : fullNames)
        list.append(ContactListEntry{name, QString(), QString(), no++});
    return list;
}

} // namespace

// expected holds the 0-based positions to delete, and the first entry of each group stays. In
// "repeated groups" (A,B,a,b,A,c), a at 2 and A at 4 join A at 0, and b at 3 joins B at 1, which
// gives {2,3,4}.
TEST(DuplicateFinder, Cases)
{
    struct Case {
        const char *name;
        QStringList fullNames;
        QVector<int> expected;
    } cases[] = {
        {"empty list", {}, {}},
        {"all different", {"Anne Smith", "Bob Jones", "Carl Young"}, {}},
        {"case and outer blanks", {"Anne Smith", "ANNE SMITH", " Anne Smith"}, {1, 2}},
        {"first in list order stays", {" anne smith\t", "Bob", "Anne Smith"}, {2}},
        {"middle name differs", {"Anne Smith", "Anne Q Smith"}, {}},
        {"inner blanks count", {"Anne Smith", "Anne  Smith"}, {}},
        {"unnamed share one key",
         {"(Unnamed)", "Bob", "(Unnamed)", "(unnamed)", "(Unnamed)"},
         {2, 3, 4}},
        {"accents folded as the search folds them", {"José", "Jose", "JOSÉ", "Jöse"}, {1, 2, 3}},
        {"non-Latin case", {"Ωmega", "ωMEGA", "Straße", "STRASSE"}, {1, 3}},
        {"other scripts keep their marks", {"가나", "אָב", "אב"}, {}},
        {"repeated groups", {"A", "B", "a", "b", "A", "c"}, {2, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findDuplicatePositions(listOf(c.fullNames)), c.expected);
    }
}

// Names that differ only in letter case always share a key (the key folds more:
// marks and "ß" as "ss" too).
TEST(DuplicateFinder, NamesEqualButForCaseShareAKey)
{
    // Walks every code point below 0x10000, skipping 0xD800–0xDFFF, which are surrogates and no
    // character alone.
    for (char32_t u = 1; u < 0x10000; ++u) {
        if (u >= 0xD800 && u < 0xE000)
            continue;
        const QString c{QChar(char16_t(u))};
        for (const QString &other : {c.toUpper(), c.toLower()}) {
            // Only pairs that Qt calls equal ignoring case are tried. A character without case
            // yields itself, and two equal names must also give one duplicate.
            if (QString::compare(c, other, Qt::CaseInsensitive) != 0)
                continue;
            // One position means the second name was found to duplicate the first.
            ASSERT_EQ(findDuplicatePositions(listOf({c, other})).size(), 1)
                << "U+" << std::hex << quint32(u);
        }
    }
}
