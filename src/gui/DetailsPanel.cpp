#include "gui/DetailsPanel.h"

#include "editor/Birthday.h"
#include "editor/PhotoCodec.h"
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
    case InfoType::FirstName: return "firstNameEdit";
    case InfoType::MiddleName: return "middleNameEdit";
    case InfoType::LastName: return "lastNameEdit";
    case InfoType::Address: return "addressField";
    case InfoType::Organization: return "organizationEdit";
    case InfoType::Phone1: return "cellPhoneEdit";
    case InfoType::Phone2: return "homePhoneEdit";
    case InfoType::Phone3: return "workPhoneEdit";
    case InfoType::Email1: return "email1Edit";
    case InfoType::Email2: return "email2Edit";
    case InfoType::Email3: return "email3Edit";
    case InfoType::Email4: return "email4Edit";
    case InfoType::Email5: return "email5Edit";
    case InfoType::Website: return "webSiteEdit";
    case InfoType::Birthday: return "birthdayEdit";
    default: return "";
    }
}
} // namespace

DetailsPanel::DetailsPanel(UserPrompts *prompts, QWidget *parent)
    : QGroupBox(parent), m_prompts(prompts)
{
    setObjectName(QStringLiteral("detailsPanel"));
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
            m_ageLabel = new QLabel(this);
            m_ageLabel->setObjectName(QStringLiteral("ageLabel"));
            m_ageLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_ageLabel->setContentsMargins(0, 0, 8, 0);
            m_ageLabel->hide();
            row->addWidget(m_ageLabel);
            grid->addLayout(row, r, 1);
            connect(e, &QLineEdit::textChanged, this, &DetailsPanel::updateAge);
        } else {
            grid->addWidget(e, r, 1);
        }
        grid->setRowMinimumHeight(r, kRowHeight);
        ++r;
    }
    m_photo = new PhotoBox(this);
    m_photo->setObjectName(QStringLiteral("photoBox"));
    grid->addWidget(m_photo, 0, 2, 4, 1, Qt::AlignTop | Qt::AlignRight);
    for (InfoType t : kRows) {
        grid->addWidget(addLabel(t), r, 0);
        if (t == InfoType::Address) {
            m_address = new AddressField(this);
            m_address->setObjectName(QStringLiteral("addressField"));
            m_address->setFixedHeight(kRowHeight - 4);
            grid->addWidget(m_address, r, 1, 1, 2);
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
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("notesEdit"));
    m_notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->addWidget(m_notes, r, 1, 1, 2);
    grid->setRowStretch(r, 1);
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 6, 0, 0);
    bottom->addStretch(1);
    m_saveButton = new QPushButton(QIcon(QStringLiteral(":/icons/save48.svg")), QString(), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_deleteButton = new QPushButton(QIcon(QStringLiteral(":/icons/vcard_delete.svg")), QString(), this);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    for (QPushButton *b : {m_saveButton, m_deleteButton}) {
        b->setFixedSize(100, 30);
        bottom->addWidget(b);
    }
    outer->addLayout(bottom);

    m_photoMenu = new QMenu(this);
    m_photoMenu->setObjectName(QStringLiteral("photoMenu"));
    connect(m_photo, &PhotoBox::pressed, this, [this](const QPoint &pos) { m_photoMenu->popup(pos); });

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
        chain(t == InfoType::Address ? static_cast<QWidget *>(m_address) : m_edits[static_cast<int>(t)]);
    chain(m_notes);
    chain(m_saveButton);
    chain(m_deleteButton);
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
    setTitle(QLatin1Char(' ') + TranslateText(QStringLiteral("Contact Details")) + QLatin1Char(' '));
    for (int i = 0; i < 16; ++i) {
        if (QLabel *label = m_labels[i]) {
            label->setText(TranslateText(infoTypeLabel(infoTypeAt(i))));
            // The label keeps its design size; a longer translation gets a smaller font.
            label->resize(kLabelWidth, label->height());
            FitLabelFont(label);
        }
    }
    m_saveButton->setText(TranslateText(QStringLiteral("Save")));
    m_deleteButton->setText(TranslateText(QStringLiteral("Delete")));
    m_photoMenu->clear();
    m_photoMenu->addAction(TranslateText(QStringLiteral("Clear Image")), this,
                          &DetailsPanel::clearPhoto)->setObjectName(QStringLiteral("clearPhotoAction"));
    m_photoMenu->addAction(TranslateText(QStringLiteral("Load Image...")), this,
                          &DetailsPanel::loadPhoto)->setObjectName(QStringLiteral("loadPhotoAction"));
    m_photoMenu->addAction(TranslateText(QStringLiteral("Save Image...")), this,
                          &DetailsPanel::savePhoto)->setObjectName(QStringLiteral("savePhotoAction"));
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
            m_address->setKeptValue(values[t]);
        else if (t == InfoType::Notes)
            m_notes->setPlainText(values[t]);
        else if (t == InfoType::Photo)
            m_photoValue = values[t];
        else
            m_edits[i]->setText(values[t]);
    }
    if (m_photoValue.isEmpty() || !m_photo->ShowPhotoValue(m_photoValue)) {
        m_photoValue.clear();
        m_photo->showPlaceholder();
    }
}

ContactValues DetailsPanel::values() const
{
    ContactValues v;
    for (int i = 0; i < kInfoTypeCount; ++i) {
        if (i < 16 && m_edits[i])
            v.values[i] = m_edits[i]->text();
    }
    v[InfoType::Address] = m_address->keptValue();
    // The memo's paragraphs come back joined by CR LF, with no break after the last.
    v[InfoType::Notes] = m_notes->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    v[InfoType::Photo] = m_photoValue;
    return v;
}

bool DetailsPanel::allTextsEmpty() const
{
    for (QLineEdit *e : m_edits) {
        if (e && !e->text().isEmpty())
            return false;
    }
    return m_address->text().isEmpty() && m_notes->toPlainText().isEmpty();
}

void DetailsPanel::clearFields()
{
    for (QLineEdit *e : m_edits) {
        if (e)
            e->clear();
    }
    m_address->setKeptValue(QString());
    m_notes->clear();
    clearPhoto();
}

void DetailsPanel::updateAge()
{
    const BirthdayContext ctx{QDateTime::currentDateTime(), ShortDateFormat()};
    const auto age = AgeFor(edit(InfoType::Birthday)->text(), ctx);
    if (age) {
        m_ageLabel->setText(TranslateText(QStringLiteral("Age: %s")).replace(QLatin1String("%s"),
                                                                           QString::number(*age)));
        m_ageLabel->show();
    } else {
        m_ageLabel->clear();
        m_ageLabel->hide();
    }
}

void DetailsPanel::clearPhoto()
{
    m_photo->showPlaceholder();
    m_photoValue.clear();
}

void DetailsPanel::loadPhoto()
{
    const QString filter = TranslateText(QStringLiteral("JPEG Files")) +
                           QStringLiteral(" (*.jpg;*.jpeg)|*.jpg;*.jpeg");
    const QString path = m_prompts->openFileName(TranslateText(QStringLiteral("Load Image...")), filter);
    if (path.isEmpty())
        return;
    QString error;
    QString value;
    if (!m_photo->showFile(path, &error) || !EncodePhotoFile(path, &value, &error)) {
        m_prompts->notice(error, TranslateText(QStringLiteral("ERROR")), NoticeIcon::Error);
        return;
    }
    m_photoValue = value;
}

void DetailsPanel::savePhoto()
{
    const QString filter = TranslateText(QStringLiteral("JPEG Files")) +
                           QStringLiteral(" (*.jpg;*.jpeg)|*.jpg;*.jpeg");
    const QString path = m_prompts->saveFileName(TranslateText(QStringLiteral("Save Image...")),
                                                 filter, QStringLiteral("jpg"), false);
    if (path.isEmpty())
        return;
    // The picture's own bytes in its own format, whatever the name says: a JPEG
    // saves byte for byte as it was loaded.
    QSaveFile file(path);
    const QByteArray &bytes = m_photo->pictureBytes();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_prompts->notice(QStringLiteral("%1: %2").arg(path, file.errorString()),
                          TranslateText(QStringLiteral("ERROR")), NoticeIcon::Error);
    }
}
