#pragma once
// The right half of the window: the seventeen fields of one contact, and its photo.
#include "contact/InfoType.h"

#include <QGroupBox>
#include <array>

class AddressField;
class PhotoBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class UserPrompts;

class DetailsPanel : public QGroupBox
{
    Q_OBJECT
public:
    DetailsPanel(UserPrompts *prompts, QWidget *parent = nullptr);

    // Captions through translateText; labels shrunk to fit their 80 pixels.
    void retranslate();

    // Shows a contact's values; a photo no reader accepts is dropped from the panel.
    void showValues(const ContactValues &values);
    // What Save writes: the texts, the kept address value and the photo value.
    ContactValues values() const;
    // True when every text is of length 0 (the photo does not count).
    bool allTextsEmpty() const;
    // Empties every field and the photo (the New command, without the store).
    void clearFields();

    QLineEdit *edit(InfoType type) const;
    QPlainTextEdit *notes() const { return Memo1; }
    AddressField *address() const { return Edit4; }
    PhotoBox *photo() const { return Image1; }
    QString photoValue() const { return m_photoValue; }
    QLabel *ageLabel() const { return LabelAge; }

    QPushButton *ButtonSave = nullptr;
    QPushButton *ButtonDelete = nullptr;
    QMenu *PopupMenu2 = nullptr;

public Q_SLOTS:
    void YasHesapla();
    void ClearImage1Click();
    void LoadImage1Click();
    void SaveImage1Click();

private:
    QLineEdit *makeEdit(const char *name);

    UserPrompts *m_prompts;
    std::array<QLineEdit *, 16> m_edits{}; // by InfoType, Address and Photo unused
    std::array<QLabel *, 16> m_labels{};
    AddressField *Edit4 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    PhotoBox *Image1 = nullptr;
    QLabel *LabelAge = nullptr;
    QString m_photoValue; // the stored form of the photo shown
};
