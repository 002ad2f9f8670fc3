#pragma once
// What the search box looks through: every searchable value of a book's contacts, folded
// once (case and accents, "Straße" as "strasse") into one block of UTF-8, so that a
// keystroke's search is a scan of memory rather than of the database.
#include "browse/TextFolding.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVector>

#include <string>
#include <vector>

class ContactStore;

class SearchIndex
{
public:
    // Adds one stored value; contacts come in ascending number, a contact's values
    // together. The photo, the card's UID and revision are not searched; phone numbers
    // are also kept as their digits, and the kept card properties ("Extra") by value.
    void add(qint64 contactNo, QStringView infoType, QStringView value);
    // The same for a value read straight from the store (UTF-8), which spares the
    // conversion for the plain ASCII most values are.
    void addUtf8(qint64 contactNo, QByteArrayView infoType, QByteArrayView value);

    // The numbers of the contacts that hold every word of `text` (parted by blanks and
    // commas), each in any of their values, case and accents folded; a word or the whole
    // text of three or more digits also matches phone numbers written with blanks,
    // dashes, dots or brackets. Ascending; an empty text matches nothing.
    QVector<qint64> matches(const QString &text) const;

    qsizetype contactCount() const { return qsizetype(m_numbers.size()); }
    // The memory the index holds.
    qsizetype byteSize() const;

    // Reads the book's values from the store in one pass; false when the store fails.
    static bool build(ContactStore &store, qint64 bookId, SearchIndex *index);

private:
    void startContact(qint64 contactNo);
    void appendFolded(QStringView text);
    void appendFoldedUtf8(QByteArrayView text);
    void appendPhoneDigits(QStringView text);
    void appendExtra(QStringView lines);
    void addValue(qint64 contactNo, QStringView infoType, QStringView value);
    void findAll(const QByteArray &needle, bool phoneDigits, std::vector<qint64> &out) const;
    std::vector<qint64> wordMatches(QStringView word) const;

    std::string m_text;
    std::vector<qint64> m_numbers;
    std::vector<size_t> m_starts;
};
