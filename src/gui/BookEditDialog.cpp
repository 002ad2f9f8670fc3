#include "gui/BookEditDialog.h"

#include "i18n/Translator.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

BookEditDialog::BookEditDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("bookNameDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFixedSize(331, 89);

    Label1 = new QLabel(TranslateText(QStringLiteral("Address Book Name:")), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 6, 315, 17);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("bookNameEdit"));
    Edit1->setGeometry(8, 25, 315, 24);

    Button1 = new QPushButton(TranslateText(QStringLiteral("OK")), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(167, 57, 75, 25);
    Button2 = new QPushButton(TranslateText(QStringLiteral("Cancel")), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(248, 57, 75, 25);
    // No default button: Enter confirms from the name field only, as its own key handler.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);

    connect(Edit1, &QLineEdit::returnPressed, Button1, &QPushButton::click);
    connect(Button1, &QPushButton::clicked, this, &BookEditDialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
    setMode(false, QString());
}

void BookEditDialog::setMode(bool rename, const QString &initialText)
{
    m_rename = rename;
    setWindowTitle(TranslateText(rename ? QStringLiteral("Rename Address Book") : QStringLiteral("Add")));
    Edit1->setText(initialText);
    Edit1->selectAll();
}

QString BookEditDialog::bookName() const
{
    return Edit1->text();
}

void BookEditDialog::Button1Click()
{
    Q_EMIT nameConfirmed(Edit1->text());
    accept();
}
