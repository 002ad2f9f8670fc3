#pragma once
// Asks which field each column of a CSV file holds when its header names columns
// that no built-in map knows: the column's name, its first three values, and a field
// chooser set to the likeliest field (or to the one chosen for this header before).
// When no name of the first row is known, the row may be a contact: a check box says
// so, and the file is then read by position. A file without a header that is none of
// ours has its columns asked for by number, with its first records as the values.
#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

class QCheckBox;
class QComboBox;

class CsvColumnsDialog : public QDialog
{
    Q_OBJECT
public:
    // `columns`: the indexes into `header` to ask about; `samples`: the first records
    // after the header; `chosen`: header name -> choice name to start from.
    CsvColumnsDialog(const QString &fileName, const QStringList &header,
                     const QVector<QStringList> &samples, const QVector<int> &columns,
                     const QHash<QString, QString> &chosen, bool mayBeContact,
                     QWidget *parent = nullptr, bool headerless = false);

    // Header name -> choice name (csvChoiceNames) of every column asked about.
    QHash<QString, QString> choices() const;
    // The chooser of the column at `index` of the header (objectName "csvField<index>").
    QComboBox *chooser(int index) const;
    // Whether the person said the first row is a contact, not a header.
    bool firstRowIsContact() const;

private:
    QCheckBox *m_firstRowIsContact = nullptr;
    QStringList m_header;
    QHash<int, QComboBox *> m_choosers;
};
