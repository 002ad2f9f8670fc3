/*
 * Builds a modal dialog that lists each CSV column asked about with its name (or a numbered
 * caption for a file without a header), its first values cut to one line, and a combo of field
 * choices. The constructor starts each combo at the choice kept for that header name, else at a
 * guess from the name or, without a header, from the column's values. The combos are kept by
 * header index in m_choosers, which chooser(), the tab order and choices() read. When the first
 * row may be a contact, a check box greys out the column grid, and firstRowIsContact() reports it.
 */
#include "gui/CsvColumnsDialog.h"

#include "csv/CsvColumns.h"
#include "i18n/Translator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace
{

QDialogButtonBox *okCancelButtons(QDialog *dialog)
{
    // Accepted and rejected go to accept and reject, so the dialog's result tells OK from Cancel.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(translateText(QStringLiteral("OK")));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("csvColumnsOk"));
    buttons->button(QDialogButtonBox::Cancel)->setText(translateText(QStringLiteral("Cancel")));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("csvColumnsCancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

CsvColumnsDialog::CsvColumnsDialog(const QString &fileName, const QStringList &header,
                                   const QVector<QStringList> &samples, const QVector<int> &columns,
                                   const QHash<QString, QString> &chosen, bool mayBeContact,
                                   QWidget *parent, bool headerless)
    : QDialog(parent), m_header(header)
{
    setObjectName(QStringLiteral("csvColumnsDialog"));
    setWindowTitle(translateText(QStringLiteral("CSV columns")));
    setModal(true);

    // Two short lines rather than one wrapped paragraph: captions are never squeezed.
    auto *intro = new QLabel(
        headerless
            ? translateText(
                  QStringLiteral("%s has no header, and its columns are not Pennacard's own."),
                  QFileInfo(fileName).fileName()) +
                  u'\n' + translateText(QStringLiteral("Choose the field of each column."))
            : translateText(QStringLiteral("Choose the field of each column of %s."),
                            QFileInfo(fileName).fileName()),
        this);
    intro->setObjectName(QStringLiteral("csvColumnsIntro"));
    auto *notesHint = new QLabel(
        translateText(QStringLiteral("Values without a field of their own are shown under More; "
                                     "columns not used go to the notes.")),
        this);

    auto *grid = new QGridLayout;
    auto heading = [&](const QString &text, int column) {
        auto *label = new QLabel(text);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        grid->addWidget(label, 0, column);
    };
    heading(translateText(QStringLiteral("Column")), 0);
    heading(translateText(QStringLiteral("First values")), 1);
    heading(translateText(QStringLiteral("Field")), 2);
    int row = 1;
    for (const int index : columns) {
        // An index past the end of the header gives an empty name rather than failing.
        const QString name = header.value(index).trimmed();
        auto *nameLabel =
            new QLabel(headerless ? translateText(QStringLiteral("Column %s"), name) : name);
        nameLabel->setObjectName(QStringLiteral("csvHeader%1").arg(index));
        QStringList values;
        // Each sample record gives one value for this column: a short record gives an empty value,
        // shown as a dash, and line breaks become spaces so the row stays one line.
        for (const QStringList &sample : samples) {
            QString v = sample.value(index);
            v.replace(QLatin1Char('\n'), QLatin1Char(' '));
            values.append(v.isEmpty() ? QStringLiteral("–") : v);
        }
        auto *valuesLabel = new QLabel;
        valuesLabel->setObjectName(QStringLiteral("csvValues%1").arg(index));
        const QString joined = values.join(QStringLiteral(" · "));
        // The joined values are cut with an ellipsis at 320 pixels; the tool tip shows them all,
        // one per line.
        valuesLabel->setText(valuesLabel->fontMetrics().elidedText(joined, Qt::ElideRight, 320));
        valuesLabel->setToolTip(values.join(QLatin1Char('\n')));

        auto *box = new QComboBox;
        box->setObjectName(QStringLiteral("csvField%1").arg(index));
        // Each item's data is the choice name and its text the translated label, so findData below
        // matches on the name.
        for (const QString &choice : csvChoiceNames())
            box->addItem(translateText(csvChoiceLabel(choice)), choice);
        QStringList firstValues;
        for (const QStringList &sample : samples)
            firstValues.append(sample.value(index));
        // The earlier choice is looked up by the trimmed header name, the same key choices()
        // writes back.
        const QString start = chosen.value(name, headerless ? guessCsvChoiceForValues(firstValues)
                                                            : guessCsvChoice(name));
        // findData gives -1 for a name not among the choices; qMax turns that into the first item.
        box->setCurrentIndex(qMax(0, box->findData(start)));
        nameLabel->setBuddy(box);
        m_choosers.insert(index, box);

        grid->addWidget(nameLabel, row, 0);
        grid->addWidget(valuesLabel, row, 1);
        grid->addWidget(box, row, 2);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    // Here row is one more than the number of columns asked about, counting the heading row.
    grid->setRowStretch(row, 1); // rows stay together at the top
    auto *inner = new QWidget;
    inner->setLayout(grid);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("csvColumnsArea"));
    scroll->setAccessibleName(translateText(QStringLiteral("CSV columns")));
    // Tab goes through the fields inside, which scroll into view; the area itself is no stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(inner);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The rows scroll up and down only: the field choosers stay whole beside the values.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the horizontal bar off, the area must be as wide as the grid plus the vertical scroll
    // bar, or the choosers would be clipped.
    scroll->setMinimumWidth(inner->minimumSizeHint().width() +
                            scroll->verticalScrollBar()->sizeHint().width());

    QDialogButtonBox *buttons = okCancelButtons(this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(notesHint);
    layout->addWidget(scroll, 1);
    if (mayBeContact) {
        // No name of the row is one a map knows: it may just as well be a contact.
        m_firstRowIsContact = new QCheckBox(
            translateText(QStringLiteral("The first row is a contact: read the file by position")),
            this);
        m_firstRowIsContact->setObjectName(QStringLiteral("csvFirstRowIsContact"));
        // Checking the box disables the whole grid, since a file read by position does not use
        // these choices.
        connect(m_firstRowIsContact, &QCheckBox::toggled, inner,
                [inner](bool checked) { inner->setEnabled(!checked); });
        layout->addWidget(m_firstRowIsContact);
    }
    layout->addWidget(buttons);
    // The keyboard starts on the first column's field and meets the check box before OK.
    QWidget *last = m_choosers.isEmpty() ? nullptr : chooser(columns.constLast());
    if (m_firstRowIsContact) {
        if (last)
            QWidget::setTabOrder(last, m_firstRowIsContact);
        last = m_firstRowIsContact;
    }
    if (last) {
        QWidget::setTabOrder(last, buttons->button(QDialogButtonBox::Ok));
        QWidget::setTabOrder(buttons->button(QDialogButtonBox::Ok),
                             buttons->button(QDialogButtonBox::Cancel));
    }
    if (!columns.isEmpty())
        chooser(columns.constFirst())->setFocus();
    // The width is at least 640; the height is 160 (190 with the check box) plus 36 per grid row,
    // capped at 560. For example, 5 columns give row 6 and 160 + 216 = 376, while 11 columns give
    // 592, capped to 560.
    resize(qMax(640, minimumSizeHint().width()), qMin(560, (mayBeContact ? 190 : 160) + 36 * row));
}

QHash<QString, QString> CsvColumnsDialog::choices() const
{
    QHash<QString, QString> result;
    // The keys are the trimmed header names and the values are the item data of each combo's
    // current entry.
    for (auto it = m_choosers.cbegin(); it != m_choosers.cend(); ++it)
        result.insert(m_header.value(it.key()).trimmed(), it.value()->currentData().toString());
    return result;
}

bool CsvColumnsDialog::firstRowIsContact() const
{
    // False whenever the check box was never made, that is, when mayBeContact was false.
    return m_firstRowIsContact && m_firstRowIsContact->isChecked();
}

QComboBox *CsvColumnsDialog::chooser(int index) const
{
    // Null for an index that was not among the columns asked about.
    return m_choosers.value(index);
}
