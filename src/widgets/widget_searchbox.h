#pragma once

#include <QFrame>

class QLineEdit;
class QPushButton;

// A text field with a search button; the button reports a non-empty text to search for.
class Widget_SearchBox : public QFrame
{
    Q_OBJECT
public:
    explicit Widget_SearchBox(QWidget *parent = nullptr);

    QLineEdit *searchEdit() const { return m_searchEdt; }
    QPushButton *searchButton() const { return m_searchBtn; }

signals:
    void searchRequest(QString text);

public slots:
    void searchBtnClicked();

private:
    QLineEdit *m_searchEdt;
    QPushButton *m_searchBtn;
};
