#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QSpinBox;

// The page bar under a thumbnail grid: a window of ten page buttons with first, previous-window,
// next-window and last buttons, a spin box to jump to a page and the number of pages. Moving the
// window does not change the page; picking a button or a spin-box value does.
class PageButtonBox : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWindow = 10;

    explicit PageButtonBox(QWidget *parent = nullptr);

    int pageCount() const { return m_pageCount; }
    // One-based; 0 for none.
    int currentPage() const { return m_currentPage; }
    QPushButton *firstButton() const { return m_first; }
    QPushButton *lastButton() const { return m_last; }
    QPushButton *previousButton() const { return m_previous; }
    QPushButton *nextButton() const { return m_next; }
    QList<QPushButton *> pageButtons() const { return m_pageButtons; }
    QLabel *countLabel() const { return m_label; }
    QSpinBox *spinBox() const { return m_spinBox; }

signals:
    void pageIndexChanged(int page);

public slots:
    void setPageCount(int count);
    void setCurrentPage(int index);

private slots:
    void turnToPreviousOrNext();
    void sendSelectPageIndex(bool checked);
    void turnToFirst();
    void turnToLast();
    void doSpinBoxValueChanged(int value);

private:
    void refresh();
    void uncheckCurrent();
    void renumber(int firstNumber);
    int firstNumber() const;
    void fitSpinBox();

    QPushButton *m_first;
    QPushButton *m_last;
    QPushButton *m_previous;
    QPushButton *m_next;
    QList<QPushButton *> m_pageButtons;
    QLabel *m_label;
    QSpinBox *m_spinBox;
    int m_pageCount = 0;
    int m_currentPage = 0;
};
