#include "gui/DetailsPanel.h"

#include "contact/Birthday.h"
#include "contact/PhotoCodec.h"
#include "gui/AddressField.h"
#include "gui/FitLabelFont.h"
#include "gui/PhotoBox.h"
#include "gui/UserPrompts.h"
#include "i18n/Translator.h"
#include "platform/Platform.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {
constexpr int kRowHeight = 27;
constexpr int kLabelWidth = 80;

// The panel's rows in the order they stand, top to bottom.
constexpr InfoType kTopRows[] = {InfoType::FirstName, InfoType::MiddleName, InfoType::LastName,
                                 InfoType::Birthday};
constexpr InfoType kRows[] = {InfoType::Address, InfoType::Organization, InfoType::Phone1,
                              InfoType::Phone2,  InfoType::Phone3,       InfoType::Email1,
                              InfoType::Email2,  InfoType::Email3,       InfoType::Email4,
                              InfoType::Email5,  InfoType::Website};

// The controls' names, which tests and the keyboard order rely on.
const char *editName(InfoType t)
{
    switch (t) {
    case InfoType::FirstName: return "Edit1";
    case InfoType::MiddleName: return "Edit2";
    case InfoType::LastName: return "Edit3";
    case InfoType::Address: return "Edit4";
    case InfoType::Organization: return "Edit5";
    case InfoType::Phone1: return "Edit6";
    case InfoType::Phone2: return "Edit7";
    case InfoType::Phone3: return "Edit8";
    case InfoType::Email1: return "Edit9";
    case InfoType::Email2: return "Edit10";
    case InfoType::Email3: return "Edit11";
    case InfoType::Email4: return "Edit12";
    case InfoType::Email5: return "Edit13";
    case InfoType::Website: return "Edit14";
    case InfoType::Birthday: return "Edit15";
    default: return "";
    }
}
} // namespace

DetailsPanel::DetailsPanel(UserPrompts *prompts, QWidget *parent)
    : QGroupBox(parent), m_prompts(prompts)
{
    setObjectName(QStringLiteral("GroupBox1"));
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(0);

    auto addLabel = [this](InfoType t) {
        auto *label = new QLabel(this);
        label->setFixedWidth(kLabelWidth);
        m_labels[static_cast<int>(t)] = label;
        return label;
    };

    // One grid for every row, so that labels and fields line up from top to bottom:
    // four rows beside the photo, the others across the whole width.
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(0);
    grid->setHorizontalSpacing(6);
    int r = 0;
    for (InfoType t : kTopRows) {
        grid->addWidget(addLabel(t), r, 0);
        QLineEdit *e = makeEdit(editName(t));
        m_edits[static_cast<int>(t)] = e;
        if (t == InfoType::Birthday) {
            auto *row = new QHBoxLayout;
            row->setSpacing(4);
            row->addWidget(e, 1);
            LabelAge = new QLabel(this);
            LabelAge->setObjectName(QStringLiteral("LabelAge"));
            LabelAge->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            LabelAge->setContentsMargins(0, 0, 8, 0);
            LabelAge->hide();
            row->addWidget(LabelAge);
            grid->addLayout(row, r, 1);
            connect(e, &QLineEdit::textChanged, this, &DetailsPanel::YasHesapla);
        } else {
            grid->addWidget(e, r, 1);
        }
        grid->setRowMinimumHeight(r, kRowHeight);
        ++r;
    }
    Image1 = new PhotoBox(this);
    grid->addWidget(Image1, 0, 2, 4, 1, Qt::AlignTop | Qt::AlignRight);
    for (InfoType t : kRows) {
        grid->addWidget(addLabel(t), r, 0);
        if (t == InfoType::Address) {
            Edit4 = new AddressField(this);
            Edit4->setObjectName(QStringLiteral("Edit4"));
            Edit4->setFixedHeight(kRowHeight - 4);
            grid->addWidget(Edit4, r, 1, 1, 2);
        } else {
            QLineEdit *e = makeEdit(editName(t));
            m_edits[static_cast<int>(t)] = e;
            grid->addWidget(e, r, 1, 1, 2);
        }
        grid->setRowMinimumHeight(r, kRowHeight);
        ++r;
    }
    QLabel *notesLabel = addLabel(InfoType::Notes);
    notesLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(notesLabel, r, 0, Qt::AlignTop);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->addWidget(Memo1, r, 1, 1, 2);
    grid->setRowStretch(r, 1);
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 6, 0, 0);
    bottom->addStretch(1);
    ButtonSave = new QPushButton(QIcon(QStringLiteral(":/icons/save48.svg")), QString(), this);
    ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
    ButtonDelete = new QPushButton(QIcon(QStringLiteral(":/icons/vcard_delete.svg")), QString(), this);
    ButtonDelete->setObjectName(QStringLiteral("ButtonDelete"));
    for (QPushButton *b : {ButtonSave, ButtonDelete}) {
        b->setFixedSize(100, 30);
        bottom->addWidget(b);
    }
    outer->addLayout(bottom);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    connect(Image1, &PhotoBox::pressed, this, [this](const QPoint &pos) { PopupMenu2->popup(pos); });

    // The keyboard walks the fields in the order a card is read, then Save.
    QWidget *previous = nullptr;
    auto chain = [&previous](QWidget *w) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    };
    for (InfoType t : kTopRows)
        chain(m_edits[static_cast<int>(t)]);
    for (InfoType t : kRows)
        chain(t == InfoType::Address ? static_cast<QWidget *>(Edit4) : m_edits[static_cast<int>(t)]);
    chain(Memo1);
    chain(ButtonSave);
    chain(ButtonDelete);
    retranslate();
}

QLineEdit *DetailsPanel::makeEdit(const char *name)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setFixedHeight(kRowHeight - 4);
    return e;
}

void DetailsPanel::retranslate()
{
    setTitle(QLatin1Char(' ') + translateText(QStringLiteral("Contact Details")) + QLatin1Char(' '));
    for (int i = 0; i < 16; ++i) {
        if (QLabel *label = m_labels[i]) {
            label->setText(translateText(infoTypeLabel(infoTypeAt(i))));
            // The label keeps its design size; a longer translation gets a smaller font.
            label->resize(kLabelWidth, label->height());
            FitLabelFont(label);
        }
    }
    ButtonSave->setText(translateText(QStringLiteral("Save")));
    ButtonDelete->setText(translateText(QStringLiteral("Delete")));
    PopupMenu2->clear();
    PopupMenu2->addAction(translateText(QStringLiteral("Clear Image")), this,
                          &DetailsPanel::ClearImage1Click)->setObjectName(QStringLiteral("ClearImage1"));
    PopupMenu2->addAction(translateText(QStringLiteral("Load Image...")), this,
                          &DetailsPanel::LoadImage1Click)->setObjectName(QStringLiteral("LoadImage1"));
    PopupMenu2->addAction(translateText(QStringLiteral("Save Image...")), this,
                          &DetailsPanel::SaveImage1Click)->setObjectName(QStringLiteral("SaveImage1"));
}

QLineEdit *DetailsPanel::edit(InfoType type) const
{
    return m_edits[static_cast<int>(type)];
}

void DetailsPanel::showValues(const ContactValues &values)
{
    for (int i = 0; i < kInfoTypeCount; ++i) {
        const InfoType t = infoTypeAt(i);
        if (t == InfoType::Address)
            Edit4->setKeptValue(values[t]);
        else if (t == InfoType::Notes)
            Memo1->setPlainText(values[t]);
        else if (t == InfoType::Photo)
            m_photoValue = values[t];
        else
            m_edits[i]->setText(values[t]);
    }
    if (m_photoValue.isEmpty() || !Image1->ShowPhotoValue(m_photoValue)) {
        m_photoValue.clear();
        Image1->showPlaceholder();
    }
}

ContactValues DetailsPanel::values() const
{
    ContactValues v;
    for (int i = 0; i < kInfoTypeCount; ++i) {
        if (i < 16 && m_edits[i])
            v.values[i] = m_edits[i]->text();
    }
    v[InfoType::Address] = Edit4->keptValue();
    // The memo's paragraphs come back joined by CR LF, with no break after the last.
    v[InfoType::Notes] = Memo1->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    v[InfoType::Photo] = m_photoValue;
    return v;
}

bool DetailsPanel::allTextsEmpty() const
{
    for (QLineEdit *e : m_edits) {
        if (e && !e->text().isEmpty())
            return false;
    }
    return Edit4->text().isEmpty() && Memo1->toPlainText().isEmpty();
}

void DetailsPanel::clearFields()
{
    for (QLineEdit *e : m_edits) {
        if (e)
            e->clear();
    }
    Edit4->setKeptValue(QString());
    Memo1->clear();
    ClearImage1Click();
}

void DetailsPanel::YasHesapla()
{
    const BirthdayContext ctx{QDateTime::currentDateTime(), shortDateFormat()};
    const auto age = ageFor(edit(InfoType::Birthday)->text(), ctx);
    if (age) {
        LabelAge->setText(translateText(QStringLiteral("Age: %s")).replace(QLatin1String("%s"),
                                                                           QString::number(*age)));
        LabelAge->show();
    } else {
        LabelAge->clear();
        LabelAge->hide();
    }
}

void DetailsPanel::ClearImage1Click()
{
    Image1->showPlaceholder();
    m_photoValue.clear();
}

void DetailsPanel::LoadImage1Click()
{
    const QString filter = translateText(QStringLiteral("JPEG Files")) +
                           QStringLiteral(" (*.jpg;*.jpeg)|*.jpg;*.jpeg");
    const QString path = m_prompts->openFileName(translateText(QStringLiteral("Load Image...")), filter);
    if (path.isEmpty())
        return;
    QString error;
    QString value;
    if (!Image1->showFile(path, &error) || !encodePhotoFile(path, &value, &error)) {
        m_prompts->notice(error, translateText(QStringLiteral("ERROR")), NoticeIcon::Error);
        return;
    }
    m_photoValue = value;
}

void DetailsPanel::SaveImage1Click()
{
    const QString filter = translateText(QStringLiteral("JPEG Files")) +
                           QStringLiteral(" (*.jpg;*.jpeg)|*.jpg;*.jpeg");
    const QString path = m_prompts->saveFileName(translateText(QStringLiteral("Save Image...")),
                                                 filter, QStringLiteral("jpg"), false);
    if (path.isEmpty())
        return;
    // The picture's own bytes in its own format, whatever the name says: a JPEG
    // saves byte for byte as it was loaded.
    QSaveFile file(path);
    const QByteArray &bytes = Image1->pictureBytes();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_prompts->notice(QStringLiteral("%1: %2").arg(path, file.errorString()),
                          translateText(QStringLiteral("ERROR")), NoticeIcon::Error);
    }
}
