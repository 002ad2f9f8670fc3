#pragma once
// Names in the order of a person's language: ICU's collation of that language (the one
// QCollator uses), case-insensitive, digits by their numeric value. Keys are byte
// strings so that a large list sorts by memcmp instead of a collator call per pair.
#include <QLocale>
#include <QStringView>

#include <string>

struct UCollator;

class NameCollation
{
public:
    // The C locale (no language chosen, LANG=C) collates as English.
    explicit NameCollation(const QLocale &locale);
    ~NameCollation();
    NameCollation(const NameCollation &) = delete;
    NameCollation &operator=(const NameCollation &) = delete;

    // Appends the key of `text` (without terminator) to `out`. Keys of several fields
    // joined by a 0 byte compare field by field, as no key byte is 0.
    void appendKey(QStringView text, std::string &out) const;
    // <0, 0 or >0 as `a` sorts before, with or after `b`.
    int compare(QStringView a, QStringView b) const;

private:
    UCollator *m_collator = nullptr;
};

// The language the list sorts in: the window's language, set once at start by the
// window and the command line before any list is built.
void setListLocale(const QLocale &locale);
QLocale listLocale();
