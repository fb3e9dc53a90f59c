#pragma once

#include "widgets/widget_dialogbase.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class ZKEmapObject;

// Edits the name and the colour of one map object; every change is reported at once so the
// canvas can preview it on the object's icon.
class Widget_emap_modify_object : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit Widget_emap_modify_object(ZKEmapObject *object, QWidget *parent = nullptr);

    QString editedName() const;
    // The colour key of the chosen row ("red" ... "white").
    QString colorName() const;

    QLineEdit *nameEdit() const { return m_objectname_edit; }
    QComboBox *colourBox() const { return m_comboBox; }
    QListWidget *listWidget() const { return m_listWidget; }
    QLabel *nameLabel() const { return m_objectNamelable; }
    QLabel *linkLabel() const { return m_linkLanle; }
    QLabel *colourLabel() const { return m_colorLable; }
    QPushButton *yesButton() const { return m_pushButton; }
    QPushButton *cancelButton() const { return m_pushButton_2; }

signals:
    // The key of the chosen colour.
    void textColorChange(const QString &colour);
    void objectNameChange(const QString &name);

public slots:
    void yes();
    void cancel();

private:
    QLabel *m_objectNamelable = nullptr;
    QLineEdit *m_objectname_edit = nullptr;
    QLabel *m_linkLanle = nullptr;
    QListWidget *m_listWidget = nullptr;
    QLabel *m_colorLable = nullptr;
    QComboBox *m_comboBox = nullptr;
    QPushButton *m_pushButton = nullptr;
    QPushButton *m_pushButton_2 = nullptr;
};
