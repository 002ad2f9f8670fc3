#include "gui/UserPrompts.h"

#include "i18n/Translator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QPushButton>

#include <memory>

namespace {

const char *const ResultProperty = "dialogResult";

// The button set in the order the dialog lays it out, with each button's stock
// counterpart and the code it returns.
struct ButtonSpec {
    DialogButton button;
    QDialogButtonBox::StandardButton stock;
    DialogResult result;
};
constexpr ButtonSpec ButtonOrder[] = {
    {ButtonYes, QDialogButtonBox::Yes, ResultYes},
    {ButtonNo, QDialogButtonBox::No, ResultNo},
    {ButtonOk, QDialogButtonBox::Ok, ResultOk},
    {ButtonCancel, QDialogButtonBox::Cancel, ResultCancel},
    {ButtonAbort, QDialogButtonBox::Abort, ResultAbort},
    {ButtonRetry, QDialogButtonBox::Retry, ResultRetry},
    {ButtonIgnore, QDialogButtonBox::Ignore, ResultIgnore},
    {ButtonAll, QDialogButtonBox::NoButton, ResultAll},
    {ButtonNoToAll, QDialogButtonBox::NoToAll, ResultNoToAll},
    {ButtonYesToAll, QDialogButtonBox::YesToAll, ResultYesToAll},
    {ButtonHelp, QDialogButtonBox::Help, ResultHelp},
    {ButtonClose, QDialogButtonBox::Close, ResultClose},
};

// The platform's own caption of a standard button, as the stock dialog would show it.
QString stockCaption(const ButtonSpec &entry)
{
    // Qt has no stock "All" button; it is the one caption of our own.
    if (entry.button == ButtonAll)
        return QStringLiteral("&All");
    QDialogButtonBox box;
    return box.addButton(entry.stock)->text();
}

QMessageBox::Icon iconFor(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Warning:
        return QMessageBox::Warning;
    case DialogKind::Error:
        return QMessageBox::Critical;
    case DialogKind::Information:
        return QMessageBox::Information;
    case DialogKind::Confirmation:
        return QMessageBox::Question;
    case DialogKind::Custom:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::Icon iconFor(NoticeIcon icon)
{
    switch (icon) {
    case NoticeIcon::Warning:
        return QMessageBox::Warning;
    case NoticeIcon::Error:
        return QMessageBox::Critical;
    case NoticeIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

// Message texts break lines with a lone CR; two in a row leave an empty line.
QString messageText(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The stock box treats its close box as Escape; here it answers Cancel, whatever
// button Escape is bound to.
class MessageDialog : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void closeEvent(QCloseEvent *event) override { QDialog::closeEvent(event); }
};

// "Text (*.a;*.b)|*.a;*.b|..." pairs, as every caller writes them, in Qt's form.
QString qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        const QString patterns = i + 1 < parts.size() ? parts.at(i + 1).trimmed() : QString();
        if (patterns.isEmpty() || description.contains(QLatin1Char('('))) {
            // Qt reads the patterns from the parentheses; separate them with blanks.
            QString entry = description;
            const qsizetype open = entry.lastIndexOf(QLatin1Char('('));
            if (open >= 0)
                entry = entry.left(open) + entry.mid(open).replace(QLatin1Char(';'), QLatin1Char(' '));
            entries.append(entry);
        } else {
            entries.append(description + QLatin1String(" (")
                           + QString(patterns).replace(QLatin1Char(';'), QLatin1Char(' '))
                           + QLatin1Char(')'));
        }
    }
    return entries.join(QLatin1String(";;"));
}

} // namespace

QString QtFileFilter(const QString &filter)
{
    return qtFilter(filter);
}

QMessageBox *buildMessageDialog(QWidget *parent, const QString &text, DialogKind kind, int buttons,
                                const QString &caption, const QStringList &buttonCaptions)
{
    auto *box = new MessageDialog(parent);
    box->setIcon(iconFor(kind));
    box->setTextFormat(Qt::PlainText);
    box->setText(messageText(text));
    box->setWindowTitle(caption);

    QHash<DialogButton, QPushButton *> made;
    qsizetype position = 0;
    for (const ButtonSpec &entry : ButtonOrder) {
        if (!(buttons & entry.button))
            continue;
        const QString label = position < buttonCaptions.size() ? buttonCaptions.at(position)
                                                                : stockCaption(entry);
        ++position;
        // One role for all keeps the fixed order on every desktop's button layout.
        QPushButton *button = box->addButton(label, QMessageBox::ActionRole);
        button->setProperty(ResultProperty, int(entry.result));
        made.insert(entry.button, button);
    }

    for (DialogButton candidate : {ButtonOk, ButtonYes, ButtonRetry}) {
        if (made.contains(candidate)) {
            box->setDefaultButton(made.value(candidate));
            break;
        }
    }
    for (DialogButton candidate : {ButtonCancel, ButtonNo, ButtonOk}) {
        if (made.contains(candidate)) {
            box->setEscapeButton(made.value(candidate));
            break;
        }
    }
    return box;
}

int messageDialogResult(const QMessageBox *box)
{
    const QAbstractButton *clicked = box->clickedButton();
    if (!clicked)
        return ResultCancel;
    return clicked->property(ResultProperty).toInt();
}

bool UserPrompts::confirm(const QString &text)
{
    return ShowMessageDialog(text, DialogKind::Confirmation, ButtonYes | ButtonNo,
                             translateText(QStringLiteral("Confirmation")),
                             {translateText(QStringLiteral("Yes")), translateText(QStringLiteral("No"))})
           == ResultYes;
}

int QtPrompts::ShowMessageDialog(const QString &text, DialogKind kind, int buttons,
                                 const QString &caption, const QStringList &buttonCaptions)
{
    std::unique_ptr<QMessageBox> box(
        buildMessageDialog(m_parent, text, kind, buttons, caption, buttonCaptions));
    box->exec();
    return messageDialogResult(box.get());
}

void QtPrompts::notice(const QString &text, const QString &caption, NoticeIcon icon)
{
    QMessageBox box(iconFor(icon), caption, messageText(text), QMessageBox::Ok, m_parent);
    box.setTextFormat(Qt::PlainText);
    // The stock caption would follow the system's language, not the chosen one.
    box.button(QMessageBox::Ok)->setText(translateText(QStringLiteral("OK")));
    box.exec();
}

QStringList QtPrompts::openFileNames(const QString &caption, const QString &filter)
{
    return QFileDialog::getOpenFileNames(m_parent, caption, QString(), qtFilter(filter));
}

QString QtPrompts::openFileName(const QString &caption, const QString &filter)
{
    return QFileDialog::getOpenFileName(m_parent, caption, QString(), qtFilter(filter));
}

QString QtPrompts::saveFileName(const QString &caption, const QString &filter,
                                const QString &defaultSuffix, bool confirmOverwrite)
{
    // An instance rather than the static chooser: only it adds the suffix before
    // the overwrite question, so the question is about the file really written.
    QFileDialog dialog(m_parent, caption, QString(), qtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (!confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!m_lastSaveName.isEmpty()) {
        const QFileInfo last(m_lastSaveName);
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString name = dialog.selectedFiles().constFirst();
    if (!defaultSuffix.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + defaultSuffix;
    m_lastSaveName = name;
    return name;
}

void QtPrompts::beep()
{
    QApplication::beep();
}

int ScriptedPrompts::ShowMessageDialog(const QString &text, DialogKind, int, const QString &caption,
                                       const QStringList &)
{
    questions.append({text, caption});
    return nextAnswers.isEmpty() ? int(ResultNo) : nextAnswers.takeFirst();
}

void ScriptedPrompts::notice(const QString &text, const QString &caption, NoticeIcon icon)
{
    notices.append({text, caption});
    noticeIcons.append(icon);
}

QStringList ScriptedPrompts::openFileNames(const QString &, const QString &filter)
{
    filters.append(filter);
    return nextFiles.isEmpty() ? QStringList() : nextFiles.takeFirst();
}

QString ScriptedPrompts::openFileName(const QString &, const QString &filter)
{
    filters.append(filter);
    const QStringList files = nextFiles.isEmpty() ? QStringList() : nextFiles.takeFirst();
    return files.isEmpty() ? QString() : files.constFirst();
}

QString ScriptedPrompts::saveFileName(const QString &, const QString &filter, const QString &, bool)
{
    filters.append(filter);
    const QStringList files = nextFiles.isEmpty() ? QStringList() : nextFiles.takeFirst();
    return files.isEmpty() ? QString() : files.constFirst();
}
