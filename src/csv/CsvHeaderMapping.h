#pragma once
// The mapping of the records of a CSV file with a header (this program's, Google's,
// Outlook's, Thunderbird's) to contacts: which column goes to which field, and what
// is kept beside the fields. Private to the csv folder; readCsv drives it.
#include "contact/ContactCard.h"
#include "contact/ExtraProperties.h"
#include "contact/InfoType.h"
#include "csv/CsvColumns.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <utility>

// Keeps a record's full or display name that holds more than its names ("Hans" beside
// the last name "Meier"; not "Smith, John" nor "Müller"), as the FN of its card, which
// is built here when the record has none yet: a value of the file is never dropped.
void keepFormattedName(ContactValues *v, const QString &shown, CardProperties *card = nullptr);

// Maps the records of a file with a header to contacts.
class HeaderMapping
{
public:
    HeaderMapping(const QStringList &header, QVector<CsvColumn> columns)
        : m_header(header), m_columns(std::move(columns)), m_unused(header.size(), false),
          m_ownLayout(m_columns.value(0).field == CsvField::Derived)
    {
        // The address groups in order of their first column; home first, as the details
        // panel's one address is most often the home one.
        for (const CsvColumn &c : m_columns) {
            if (isAddressPart(c.field) && !m_groups.contains(c.group))
                m_groups.append(c.group);
        }
        const qsizetype home = m_groups.indexOf(QStringLiteral("home"));
        if (home > 0)
            m_groups.move(home, 0);
    }

    bool toValues(const QStringList &cells, ContactValues *values);

    QStringList unusedColumns() const
    {
        QStringList names;
        for (qsizetype i = 0; i < m_unused.size(); ++i)
            if (m_unused.at(i))
                names.append(header(i));
        return names;
    }

private:
    static bool isAddressPart(CsvField f)
    {
        return f >= CsvField::AddressPoBox && f <= CsvField::AddressFormatted;
    }
    // A column without a name, or past the header's last, is named by its number.
    QString header(qsizetype i) const
    {
        const QString name = m_header.value(i).trimmed();
        return name.isEmpty() ? QStringLiteral("Column %1").arg(i + 1) : name;
    }
    void note(qsizetype column, const QString &value)
    {
        m_lines.append(header(column) + QLatin1String(": ") + value);
    }
    // Keeps a property line; a label no TYPE says goes beside it as Apple's X-ABLabel,
    // which the details panel shows as the property's label.
    void keep(const QString &name, QString params, const QString &escapedValue,
              const QString &customLabel = QString())
    {
        if (customLabel.isEmpty()) {
            m_kept.append(name + (params.isEmpty() ? QString() : u';' + params) + u':' +
                          escapedValue);
            return;
        }
        const QString group = QStringLiteral("item%1").arg(++m_items);
        m_kept.append(group + u'.' + name + (params.isEmpty() ? QString() : u';' + params) + u':' +
                      escapedValue);
        m_kept.append(group + QLatin1String(".X-ABLabel:") + escapeExtraValue(customLabel));
    }
    // Keeps a phone, e-mail or web address with the types its label names.
    void keepLabelled(const QString &name, const QString &label, const QString &value,
                      const QString &moreTypes = QString());
    // Sets an empty field; a second value of the same field goes to the notes.
    void setOnce(ContactValues *v, InfoType t, qsizetype column, const QString &value)
    {
        if ((*v)[t].isEmpty())
            (*v)[t] = value;
        else
            note(column, value);
    }
    QStringList pieces(const CsvColumn &c, const QString &value) const;
    void keepProperty(const CsvColumn &c, const QString &value, const QString &groupLabel);
    void address(const QStringList &cells, ContactValues *v);

    // The steps of one record: the labels of its groups, each cell, and what the cells
    // give together (the birthday of three columns, the name, the notes, the card).
    void startRecord(const QStringList &cells);
    void mapCell(qsizetype column, const QString &value, ContactValues *v);
    void mapPhone(const CsvColumn &c, const QString &value, ContactValues *v);
    void mapEmail(const CsvColumn &c, const QString &value, ContactValues *v);
    void mapWebsite(const CsvColumn &c, const QString &value, ContactValues *v);
    void finishRecord(ContactValues *v);
    // The label of the n-th value of a group (or of its first value).
    QString labelOf(const QString &group, qsizetype n) const;
    // Whether a cell holds what the exporting program writes when nothing was set
    // (Outlook's "Normal" priority, an e-mail's display name that is its address).
    bool isProgramDefault(qsizetype column, const QString &value) const;
    // A date of another program's file, as a date where its form is plain.
    QString dateValue(const QString &value) const;
    // Gives the properties behind the e-mail, web site and address fields the labels
    // their columns named.
    void labelFieldProperties(CardProperties *card);

    QStringList m_header;
    QVector<CsvColumn> m_columns;
    QVector<bool> m_unused;
    QStringList m_groups;
    // Our own export's header: its values are kept exactly as they stand.
    bool m_ownLayout = false;
    // The record being mapped: its notes lines, its kept property lines, the name's
    // prefix and suffix, the label labelled properties take, the labels of its groups.
    QStringList m_lines;
    QStringList m_kept;
    QString m_prefix, m_suffix;
    int m_items = 0;
    QHash<QString, QStringList> m_labels;
    const QStringList *m_cells = nullptr;
    QString m_displayName, m_year, m_month, m_day;
    QStringList m_departments;
    QHash<InfoType, QString> m_fieldLabels;
};
