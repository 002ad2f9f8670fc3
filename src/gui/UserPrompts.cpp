/*
 * Builds and runs the application's message boxes and its file and password dialogs, with texts in
 * the chosen language. buildMessageDialog lays out the requested standard buttons in one fixed
 * order, with the caller's captions or stock ones, tags each button with its standard value, and
 * picks the default and Escape buttons. messageDialogResult reads the tag back from the clicked
 * button. QtPrompts runs these dialogs modally on its parent, and UserPrompts' confirm and show
 * helpers go through its question and notice.
 */
#include "gui/UserPrompts.h"

#include "i18n/Translator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace
{

// The name of the dynamic property that holds each button's StandardButton value. Buttons added
// with ActionRole carry no standard answer of their own, so messageDialogResult reads this
// property instead.
const char *const AnswerProperty = "standardButton";

// The buttons in the order the dialog lays them out, whatever order the caller names them in.
constexpr QMessageBox::StandardButton ButtonOrder[] = {
    QMessageBox::Yes,     QMessageBox::No,      QMessageBox::Ok,       QMessageBox::Save,
    QMessageBox::Discard, QMessageBox::Cancel,  QMessageBox::Abort,    QMessageBox::Retry,
    QMessageBox::Ignore,  QMessageBox::NoToAll, QMessageBox::YesToAll, QMessageBox::Help,
    QMessageBox::Close,
};

// The platform's own caption of a standard button, as the stock dialog would show it.
QString stockCaption(QMessageBox::StandardButton button)
{
    QDialogButtonBox box;
    // The value is cast into QDialogButtonBox's enum, whose standard buttons have the same values
    // as QMessageBox's. The caption is copied out before the temporary box and its button are
    // destroyed.
    return box.addButton(QDialogButtonBox::StandardButton(int(button)))->text();
}

QMessageBox::Icon iconFor(NoticeIcon icon)
{
    switch (icon) {
    case NoticeIcon::Warning:
        return QMessageBox::Warning;
    case NoticeIcon::Error:
        return QMessageBox::Critical;
    case NoticeIcon::Information:
        // Information falls through to the return after the switch, which also answers any value
        // the switch does not name.
        break;
    }
    return QMessageBox::Information;
}

// Texts that came from files may break lines with CR LF: the box shows one break.
QString messageText(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

// The stock box treats its close box as Escape; here it answers Cancel, whatever
// button Escape is bound to.
class MessageDialog : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    // Skipping QMessageBox's own handling means no button is clicked, so clickedButton stays null
    // and messageDialogResult answers Cancel.
    void closeEvent(QCloseEvent *event) override { QDialog::closeEvent(event); }
};

// A message box is as narrow as its text, and a short text left the title cut ("Confi…").
// The box is widened to the title, with room for the title bar's buttons.
void keepTitleWhole(QMessageBox *box)
{
    QFont titleFont = box->font();
    titleFont.setBold(true);
    // The width is the bold title's advance, plus eight average characters, plus 96 pixels. For
    // example, a 200-pixel title with 7-pixel characters gives 200 + 56 + 96 = 352.
    const int width = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) +
                      8 * box->fontMetrics().averageCharWidth() + 96;
    // A spacer of that width spans a new bottom row of the grid and sets the box's minimum width.
    // If the layout is not a grid, nothing is added.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

QMessageBox *buildMessageDialog(QWidget *parent, const QString &text, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons, const QString &caption,
                                const QStringList &buttonCaptions,
                                QMessageBox::StandardButton defaultButton)
{
    auto *box = new MessageDialog(parent);
    box->setIcon(icon);
    // Plain text keeps text that came from files or the store from being read as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setText(messageText(text));
    box->setWindowTitle(caption);
    keepTitleWhole(box);

    QHash<QMessageBox::StandardButton, QPushButton *> made;
    qsizetype position = 0;
    for (const QMessageBox::StandardButton entry : ButtonOrder) {
        if (!buttons.testFlag(entry))
            continue;
        // Captions go by position in ButtonOrder, not by the order the caller named the buttons.
        // With Yes | No and captions {"Yes", "No"}, "Yes" labels Yes. Buttons past the end of the
        // list get their stock caption.
        const QString label =
            position < buttonCaptions.size() ? buttonCaptions.at(position) : stockCaption(entry);
        ++position;
        // One role for all keeps the fixed order on every desktop's button layout.
        QPushButton *button = box->addButton(label, QMessageBox::ActionRole);
        button->setProperty(AnswerProperty, int(entry));
        made.insert(entry, button);
    }

    // If the requested default is not among the buttons, the first of Ok, Save, Yes and Retry that
    // is present becomes the default. If none is present, no default is set.
    if (made.contains(defaultButton)) {
        box->setDefaultButton(made.value(defaultButton));
    } else {
        for (QMessageBox::StandardButton candidate :
             {QMessageBox::Ok, QMessageBox::Save, QMessageBox::Yes, QMessageBox::Retry}) {
            if (made.contains(candidate)) {
                box->setDefaultButton(made.value(candidate));
                break;
            }
        }
    }
    // Escape goes to Cancel if present, else to No, else to Ok. A box with none of these gets no
    // Escape button.
    for (QMessageBox::StandardButton candidate :
         {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok}) {
        if (made.contains(candidate)) {
            box->setEscapeButton(made.value(candidate));
            break;
        }
    }
    return box;
}

QMessageBox::StandardButton messageDialogResult(const QMessageBox *box)
{
    const QAbstractButton *clicked = box->clickedButton();
    // No clicked button, for example after the close box, reads as Cancel.
    if (!clicked)
        return QMessageBox::Cancel;
    return QMessageBox::StandardButton(clicked->property(AnswerProperty).toInt());
}

bool UserPrompts::confirm(const QString &text, QMessageBox::StandardButton defaultButton)
{
    // The Yes and No captions are passed in so that they follow the chosen language, not the
    // system's.
    return question(text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                    translateText(QStringLiteral("Confirmation")),
                    {translateText(QStringLiteral("Yes")), translateText(QStringLiteral("No"))},
                    defaultButton) == QMessageBox::Yes;
}

void UserPrompts::showError(const QString &text)
{
    notice(text, translateText(QStringLiteral("Error")), NoticeIcon::Error);
}

void UserPrompts::showWarning(const QString &text)
{
    notice(text, translateText(QStringLiteral("Warning")), NoticeIcon::Warning);
}

void UserPrompts::showInformation(const QString &text, const QString &caption)
{
    notice(text, caption, NoticeIcon::Information);
}

QMessageBox::StandardButton QtPrompts::question(const QString &text, QMessageBox::Icon icon,
                                                QMessageBox::StandardButtons buttons,
                                                const QString &caption,
                                                const QStringList &buttonCaptions,
                                                QMessageBox::StandardButton defaultButton)
{
    // The box comes from new with a parent; unique_ptr deletes it once the answer has been read.
    std::unique_ptr<QMessageBox> box(
        buildMessageDialog(m_parent, text, icon, buttons, caption, buttonCaptions, defaultButton));
    box->exec();
    return messageDialogResult(box.get());
}

void QtPrompts::notice(const QString &text, const QString &caption, NoticeIcon icon)
{
    QMessageBox box(iconFor(icon), caption, messageText(text), QMessageBox::Ok, m_parent);
    box.setTextFormat(Qt::PlainText);
    // The stock caption would follow the system's language, not the chosen one.
    box.button(QMessageBox::Ok)->setText(translateText(QStringLiteral("OK")));
    keepTitleWhole(&box);
    box.exec();
}

QStringList QtPrompts::openFileNames(const QString &caption, const QStringList &filters)
{
    return QFileDialog::getOpenFileNames(m_parent, caption, QString(),
                                         filters.join(QLatin1String(";;")));
}

QString QtPrompts::openFileName(const QString &caption, const QStringList &filters)
{
    return QFileDialog::getOpenFileName(m_parent, caption, QString(),
                                        filters.join(QLatin1String(";;")));
}

QString QtPrompts::saveFileName(const QString &caption, const QStringList &filters,
                                const QString &defaultSuffix, bool confirmOverwrite,
                                int *chosenType)
{
    // An instance rather than the static chooser: only it adds the suffix before
    // the overwrite question, so the question is about the file really written.
    QFileDialog dialog(m_parent, caption, QString(), filters.join(QLatin1String(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (!confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!m_lastSaveName.isEmpty()) {
        const QFileInfo last(m_lastSaveName);
        // The dialog reopens in the folder of the last saved file, with that file's name already
        // filled in.
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString name = dialog.selectedFiles().constFirst();
    // A name that still has no suffix gets it here: "list" with suffix "vcf" becomes "list.vcf".
    if (!defaultSuffix.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + defaultSuffix;
    m_lastSaveName = name;
    if (chosenType)
        *chosenType = int(qMax<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())));
    return name;
}

void QtPrompts::beep()
{
    QApplication::beep();
}

QString QtPrompts::password(const QString &text, const QString &caption)
{
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(messageText(text));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(translateText(QStringLiteral("OK")));
    dialog.setCancelButtonText(translateText(QStringLiteral("Cancel")));
    // A rejected dialog returns an empty string.
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}
