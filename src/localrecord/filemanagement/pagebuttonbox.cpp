/*
 * Keeps a row of page buttons in step with a page count and a current page, and reports the page
 * picked as an index counted from 0. The numbers on the buttons are the record of which window of
 * pages is visible: firstNumber() reads it back and renumber() moves it. Changes of the window,
 * the count or the page end in refresh(), which shows or hides the controls and checks the current
 * page's button if it lies in the window. That check runs sendSelectPageIndex(), as a click on the
 * button does, and so leads to pageIndexChanged().
 */
#include "pagebuttonbox.h"

#include "common/uitexttable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {
constexpr int kFirstText = 401;
constexpr int kLastText = 402;
constexpr int kPageCountText = 403;
constexpr int kButtonHeight = 20;
} // namespace

PageButtonBox::PageButtonBox(QWidget *parent)
    : QWidget(parent)
{
    m_first = new QPushButton(uiText(kFirstText), this);
    m_last = new QPushButton(uiText(kLastText), this);
    m_first->setFixedSize(50, kButtonHeight);
    m_last->setFixedSize(50, kButtonHeight);
    m_previous = new QPushButton(QStringLiteral("<"), this);
    m_next = new QPushButton(QStringLiteral(">"), this);
    m_previous->setFixedSize(kButtonHeight, kButtonHeight);
    m_next->setFixedSize(kButtonHeight, kButtonHeight);
    for (int i = 0; i < kWindow; ++i) {
        auto *button = new QPushButton(QString::number(i + 1), this);
        button->setCheckable(true);
        // Auto-exclusive buttons of one parent uncheck each other, so the old page's
        // toggled(false) arrives at sendSelectPageIndex() too and is dropped there.
        button->setAutoExclusive(true);
        button->setFixedSize(kButtonHeight, kButtonHeight);
        m_pageButtons.append(button);
    }
    m_label = new QLabel(this);
    m_spinBox = new QSpinBox(this);
    m_spinBox->setFixedHeight(kButtonHeight);
    m_spinBox->setRange(1, 1);
    // The box is only as wide as its number: arrows would cover it (the page buttons step).
    m_spinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_spinBox->setAlignment(Qt::AlignCenter);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(m_first);
    layout->addWidget(m_previous);
    layout->addSpacing(5);
    for (QPushButton *button : std::as_const(m_pageButtons))
        layout->addWidget(button);
    layout->addSpacing(5);
    layout->addWidget(m_next);
    layout->addWidget(m_last);
    layout->addSpacing(5);
    layout->addWidget(m_spinBox);
    layout->addWidget(m_label);

    connect(m_first, &QPushButton::clicked, this, &PageButtonBox::turnToFirst);
    connect(m_previous, &QPushButton::clicked, this, &PageButtonBox::turnToPreviousOrNext);
    connect(m_next, &QPushButton::clicked, this, &PageButtonBox::turnToPreviousOrNext);
    connect(m_last, &QPushButton::clicked, this, &PageButtonBox::turnToLast);
    connect(m_spinBox, &QSpinBox::valueChanged, this, &PageButtonBox::doSpinBoxValueChanged);
    for (QPushButton *button : std::as_const(m_pageButtons))
        connect(button, &QPushButton::toggled, this, &PageButtonBox::sendSelectPageIndex);
    // With no pages yet, this hides every button, the label and the spin box.
    refresh();
}

int PageButtonBox::firstNumber() const
{
    return m_pageButtons.first()->text().toInt();
}

void PageButtonBox::renumber(int first)
{
    for (int i = 0; i < kWindow; ++i)
        m_pageButtons.at(i)->setText(QString::number(first + i));
}

void PageButtonBox::fitSpinBox()
{
    // A value of 12 gives 5 * 2 + 25 = 35 pixels.
    m_spinBox->setFixedWidth(5 * int(QString::number(m_spinBox->value()).size()) + 25);
}

void PageButtonBox::refresh()
{
    const int first = firstNumber();
    m_first->setVisible(first != 1);
    m_previous->setVisible(first != 1);
    for (QPushButton *button : std::as_const(m_pageButtons)) {
        button->setVisible(button->text().toInt() <= m_pageCount);
        button->setFixedWidth(5 * int(button->text().size()) + 15);
    }
    const bool more = m_pageButtons.last()->text().toInt() < m_pageCount;
    m_next->setVisible(more);
    m_last->setVisible(more);
    if (m_pageCount < 1) {
        m_label->hide();
        m_spinBox->hide();
    } else {
        m_label->setText(uiText(kPageCountText).replace(QStringLiteral("%1"), QString::number(m_pageCount)));
        m_label->show();
        m_spinBox->show();
    }
    fitSpinBox();
    // Page 20 lies in the window that starts at 11, since (11 - 1) / 10 and (20 - 1) / 10 are both
    // 1; (20 - 1) % 10 = 9 then picks the tenth button.
    if (m_currentPage != 0 && (first - 1) / kWindow == (m_currentPage - 1) / kWindow) {
        QPushButton *button = m_pageButtons.at((m_currentPage - 1) % kWindow);
        if (!button->isChecked())
            button->setChecked(true); // toggled(true) selects the page
    }
}

// Buttons keep their check mark when renumbered: without this, the mark of page 3 would sit on 13
// after a step to the next window. The button is found by position, not by its text, so renumber()
// may run first.
void PageButtonBox::uncheckCurrent()
{
    if (m_currentPage <= 0)
        return;
    QPushButton *button = m_pageButtons.at((m_currentPage - 1) % kWindow);
    const QSignalBlocker blocker(button);
    // An auto-exclusive button cannot be unchecked otherwise.
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

void PageButtonBox::setPageCount(int count)
{
    m_pageCount = std::max(0, count);
    if (count > 0 && m_currentPage == 0)
        m_currentPage = 1;
    if (m_pageCount < m_currentPage)
        m_currentPage = m_pageCount;
    {
        // A new maximum can clamp the value, which would come back through doSpinBoxValueChanged()
        // as a page change. A maximum of 0 also pulls the minimum down to 0, hence the reset to 1
        // when there are pages.
        const QSignalBlocker blocker(m_spinBox);
        m_spinBox->setMaximum(m_pageCount);
        if (m_pageCount > 0)
            m_spinBox->setMinimum(1);
    }
    refresh();
}

void PageButtonBox::setCurrentPage(int index)
{
    // Before m_currentPage changes, as the old button is found through it. With the mark gone,
    // refresh() checks and reports the page even if it is the same one.
    uncheckCurrent();
    m_currentPage = std::min(index + 1, m_pageCount);
    // Index 23 of 30 pages is page 24, and 10 * (23 / 10) + 1 = 21 starts its window.
    renumber(m_currentPage > 0 ? kWindow * ((m_currentPage - 1) / kWindow) + 1 : 1);
    refresh();
}

void PageButtonBox::turnToFirst()
{
    renumber(1);
    uncheckCurrent();
    // If the current page is in this window, its button is checked anew and the page is reported
    // again.
    refresh();
}

void PageButtonBox::turnToLast()
{
    // 30 pages give 10 * (29 / 10) + 1 = 21; without the subtraction the window would start at 31,
    // past the end.
    renumber(m_pageCount > 0 ? kWindow * ((m_pageCount - 1) / kWindow) + 1 : 1);
    uncheckCurrent();
    refresh();
}

void PageButtonBox::turnToPreviousOrNext()
{
    const int first = firstNumber();
    if (sender() == m_previous) {
        if (first < kWindow)
            return;
        renumber(first - kWindow);
    } else {
        if (first >= m_pageCount)
            return;
        renumber(first + kWindow);
    }
    uncheckCurrent();
    refresh();
}

void PageButtonBox::sendSelectPageIndex(bool checked)
{
    if (!checked)
        return;
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    const int number = button->text().toInt();
    // Sent before m_currentPage is set: after a click, a directly connected slot that asks
    // currentPage() still gets the old page, so it has to use the argument.
    emit pageIndexChanged(number - 1);
    m_currentPage = number;
    m_label->setText(uiText(kPageCountText).replace(QStringLiteral("%1"), QString::number(m_pageCount)));
    {
        // Unblocked, the new value would call setCurrentPage() and report the page a second time.
        const QSignalBlocker blocker(m_spinBox);
        m_spinBox->setValue(m_currentPage);
    }
    fitSpinBox();
}

void PageButtonBox::doSpinBoxValueChanged(int value)
{
    setCurrentPage(value - 1);
}
