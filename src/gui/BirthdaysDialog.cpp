/*
 * Shows a book's upcoming birthdays and anniversaries in a four-column list. showBook reads the
 * dates on the runner's pool through a store of its own, fill builds the rows back on the dialog's
 * thread, and activating a row emits its contact number. A generation counter lets only the latest
 * request fill the list.
 */
#include "gui/BirthdaysDialog.h"

#include "browse/NameCollation.h"
#include "gui/BackgroundRunner.h"
#include "i18n/Translator.h"
#include "platform/Platform.h"
#include "store/ContactStore.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{

// The worker's result, passed to the done callback by value: whether reading succeeded, and the
// dates found.
struct Read {
    bool ok = false;
    QVector<UpcomingDate> dates;
};

// For example, 0 gives "today", 1 gives "tomorrow", and 5 gives "in %s days" with "5" put in.
QString whenText(int days)
{
    if (days == 0)
        return translateText(QStringLiteral("today"));
    if (days == 1)
        return translateText(QStringLiteral("tomorrow"));
    return translateText(QStringLiteral("in %s days"), QString::number(days));
}

} // namespace

BirthdaysDialog::BirthdaysDialog(const QString &databasePath, BackgroundRunner *runner,
                                 QWidget *parent)
    : QDialog(parent), m_databasePath(databasePath), m_runner(runner)
{
    setObjectName(QStringLiteral("birthdaysDialog"));
    setWindowTitle(translateText(QStringLiteral("Upcoming Birthdays")));
    auto *layout = new QVBoxLayout(this);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("birthdaysCaption"));
    m_caption->setWordWrap(true);
    layout->addWidget(m_caption);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("birthdaysList"));
    m_list->setAccessibleName(translateText(QStringLiteral("Upcoming Birthdays")));
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({translateText(QStringLiteral("Date")),
                             translateText(QStringLiteral("Name")),
                             translateText(QStringLiteral("Turns")), QString()});
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_caption->setBuddy(m_list);
    layout->addWidget(m_list, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        // Reads back the contact number that fill stored under UserRole in column 0.
        Q_EMIT contactChosen(item->data(0, Qt::UserRole).toLongLong());
    });
    resize(520, 360);
}

void BirthdaysDialog::showBook(qint64 bookId, const QString &bookName, const QDate &today)
{
    m_caption->setText(
        translateText(QStringLiteral("Birthdays in the next 30 days in “%s”"), bookName));
    // The counter rises before the runner check, so even without a runner an earlier call's late
    // result is dropped. In that case the list keeps its old rows and loaded is not emitted.
    const quint64 generation = ++m_generation;
    if (!m_runner)
        return;
    // An invalid date means now; a valid one is taken at noon. The worker captures only the path,
    // id and context by value, so it reads no member of the dialog.
    const BirthdayContext context{today.isValid() ? QDateTime(today, QTime(12, 0))
                                                  : QDateTime::currentDateTime(),
                                  shortDateFormat()};
    m_runner->run(
        [path = m_databasePath, bookId, context] {
            Read r;
            // The worker opens its own store on the database path, which lasts only for this call.
            ContactStore reader(path);
            r.ok = upcomingDates(reader, bookId, kDays, context, &r.dates);
            return r;
        },
        [self = QPointer<BirthdaysDialog>(this), generation](const Read &r) {
            // The QPointer is null once the dialog is destroyed. If books A and then B are
            // requested, A's result carries generation 1 against the current 2 and is ignored.
            if (!self || generation != self->m_generation)
                return;
            self->fill(r.dates);
            // The list is filled before loaded is emitted, even when reading failed, with whatever
            // dates came back.
            Q_EMIT self->loaded(r.ok);
        });
}

void BirthdaysDialog::fill(const QVector<UpcomingDate> &dates)
{
    m_list->clear();
    const QLocale locale = listLocale();
    for (const UpcomingDate &u : dates) {
        // Anniversaries show as "Name (Anniversary)". The Turns column stays empty when the age
        // has no value.
        const QString name = u.kind == UpcomingDate::Kind::Anniversary
                                 ? QStringLiteral("%1 (%2)").arg(
                                       u.name, translateText(QStringLiteral("Anniversary")))
                                 : u.name;
        auto *item = new QTreeWidgetItem(m_list, {weekdayDateText(locale, u.date), name,
                                                  u.age ? locale.toString(*u.age) : QString(),
                                                  whenText(u.daysAway)});
        item->setData(0, Qt::UserRole, u.contactNo);
    }
    // An empty result gets one row spanning all columns with no item flags, so it cannot be
    // selected.
    if (dates.isEmpty()) {
        auto *item = new QTreeWidgetItem(
            m_list, {translateText(QStringLiteral("No birthdays in the next 30 days."))});
        item->setFirstColumnSpanned(true);
        item->setFlags(Qt::NoItemFlags);
    }
}
