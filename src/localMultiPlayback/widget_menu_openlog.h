#pragma once

#include "widgets/widget_dialogbase.h"

class QLabel;
class QTextEdit;
class ZkFileComboBox;

// Shows the text of one file picked from the log folder.
class Widget_Menu_OpenLog : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit Widget_Menu_OpenLog(QWidget *parent = nullptr);

    ZkFileComboBox *fileComboBox() const { return m_comboBox; }
    QTextEdit *textEdit() const { return m_textEdit; }

    // UTF-8 when the bytes are valid UTF-8, else GBK (the encoding of older logs).
    static QString decodeLogText(const QByteArray &bytes);

private slots:
    void DisplayFile();

private:
    QLabel *m_label;
    ZkFileComboBox *m_comboBox;
    QTextEdit *m_textEdit;
};
