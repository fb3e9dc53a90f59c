/*
 * Shows a strip of checkable buttons that the operator sets by pressing and dragging, with one
 * more button that switches them all. The small buttons ignore mouse events, which therefore rise
 * to the strip; it turns the position into an index and toggles that button under the optional
 * limit. Button index and mask bit are the same number, whatever the labels show. Toggles and mask
 * loads end in syncAllButton, which updates the all button without setting off its handler.
 */
#include "recschedulebox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace {
constexpr int kButtonSide = 20;
constexpr char kLeftAligned[] = "QPushButton {text-align:left;}";
} // namespace

DragPushButton::DragPushButton(QWidget *parent)
    : QPushButton(parent)
{
    setCheckable(true);
    setFixedSize(kButtonSide, kButtonSide);
}

// The base class is not called, so a press does not toggle the button by itself. The edit is
// reported here, and the ignored event goes on to the strip, which does the toggling.
void DragPushButton::mousePressEvent(QMouseEvent *event)
{
    if (editArmed)
        RemoteConfig::reportEdit(this);
    event->ignore();
}

void DragPushButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->ignore();
}

void DragPushButton::mouseMoveEvent(QMouseEvent *event)
{
    event->ignore();
}

RecScheduleBox::RecScheduleBox(QWidget *parent, int count, bool changeLine)
    : QWidget(parent)
    , m_bChangeLine(changeLine)
    , m_style(QStyleFactory::create(QStringLiteral("Fusion")))
{
    m_container = new QWidget(this);
    if (m_bChangeLine) {
        m_gridLayout = new QGridLayout(m_container);
        m_gridLayout->setContentsMargins(0, 0, 0, 0);
        m_gridLayout->setSpacing(0);
    } else {
        m_rowLayout = new QHBoxLayout(m_container);
        m_rowLayout->setContentsMargins(0, 0, 0, 0);
        m_rowLayout->setSpacing(0);
    }
    // At least one button is made, because the common size is taken from the first one below.
    m_count = qBound(1, count, kMaxButtons);
    for (int i = 0; i < m_count; ++i) {
        auto *b = new DragPushButton(m_container);
        b->setText(QString::number(i));
        b->setStyle(m_style.get());
        if (m_bChangeLine)
            m_gridLayout->addWidget(b, 0, i);
        else
            m_rowLayout->addWidget(b);
        m_buttons.append(b);
    }
    m_buttonSize = m_buttons.first()->size();

    m_allButton = new PushButton(this);
    m_allButton->setCheckable(true);
    m_allButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    m_allButton->setFixedHeight(m_buttonSize.height());
    m_allButton->setStyle(m_style.get());

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_allButton);
    row->addWidget(m_container);
    row->addStretch();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(row);

    connect(m_allButton, &QPushButton::toggled, this, &RecScheduleBox::setAllButtonChecked);
}

// Members, the style among them, are destroyed after this body, but child widgets only later, in
// the QWidget destructor. Left to their parent, the buttons would outlive the style they point to.
RecScheduleBox::~RecScheduleBox()
{
    // The buttons use the strip's style; they go first.
    qDeleteAll(m_buttons);
    delete m_allButton;
}

DragPushButton *RecScheduleBox::button(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

void RecScheduleBox::setButtonStyleSheet(const QString &sheet)
{
    m_buttonSheet = sheet;
    m_allButton->setStyleSheet(sheet);
    for (DragPushButton *b : std::as_const(m_buttons))
        b->setStyleSheet(sheet);
}

void RecScheduleBox::setAllButtonText(const QString &text)
{
    m_allButton->setText(text);
}

void RecScheduleBox::setAllButtonWidth(int width)
{
    m_allButton->setFixedWidth(width);
    m_allButton->setFixedHeight(m_buttonSize.height());
}

void RecScheduleBox::hideAllButton()
{
    m_allButton->hide();
}

// Changes the labels only. With a start of 1, the button labelled 1 is still index 0 and bit 0 of
// the masks.
void RecScheduleBox::setStartNumber(int number)
{
    m_start = number;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setText(QString::number(m_start + i));
}

void RecScheduleBox::setButtonSize(int width, int height)
{
    m_buttonSize = QSize(width, height);
    for (DragPushButton *b : std::as_const(m_buttons))
        b->setFixedSize(m_buttonSize);
    m_allButton->setFixedHeight(height);
}

// Replaces the buttons, so earlier pointers from button() become invalid and the new buttons start
// unchecked and enabled. A negative count changes nothing, 0 empties the strip, and a count above
// kMaxButtons is cut to it.
void RecScheduleBox::layoutButtons(int count)
{
    if (count < 0)
        return;
    // Size and sheet live in the strip, so a rebuild to no buttons loses neither.
    const int n = qMin(count, kMaxButtons);
    for (DragPushButton *b : std::as_const(m_buttons)) {
        if (m_rowLayout)
            m_rowLayout->removeWidget(b);
        else
            m_gridLayout->removeWidget(b);
        b->setParent(nullptr);
        delete b;
    }
    m_buttons.clear();
    m_count = n;
    // The old index refers to a deleted button; kept, it could make a drag pass over the new
    // button at that place.
    m_lastIndex = -1;
    const QString leftSheet = m_buttonSheet + QLatin1String(kLeftAligned);
    for (int i = 0; i < n; ++i) {
        auto *b = new DragPushButton(m_container);
        b->setText(QString::number(m_start + i));
        b->setFixedSize(m_buttonSize);
        b->setStyle(m_style.get());
        if (m_bChangeLine) {
            b->setStyleSheet(m_buttonSheet);
            // Fills row by row: with rows of 8, index 11 would go to row 1, column 3. buttonAt
            // reverses this sum, so the two must change together.
            m_gridLayout->addWidget(b, i / kRowLength, i % kRowLength);
        } else {
            b->setStyleSheet(n > kRowLength ? leftSheet : m_buttonSheet);
            m_rowLayout->addWidget(b);
        }
        m_buttons.append(b);
    }
    // Checking all at once would go past the limit, so the all button is disabled when there are
    // more buttons than the limit allows.
    if (!m_bChangeLine)
        m_allButton->setEnabled(!(m_limitToFour && n > kLimit));
}

void RecScheduleBox::setCheckedMask(uint32_t mask)
{
    // The mask has 32 bits, and shifting by 32 or more is undefined; longer strips use
    // setCheckedBits. A mask of 0x5 checks buttons 0 and 2.
    if (m_count > 32)
        return;
    for (int i = 0; i < m_buttons.size(); ++i) {
        m_buttons.at(i)->setChecked((mask >> i) & 1u);
        m_buttons.at(i)->update();
    }
    syncAllButton();
}

void RecScheduleBox::setCheckedBits(const uint32_t *words)
{
    if (!words)
        return;
    ZKChannelMask mask{};
    // Reads as many words as ZKChannelMask holds, whatever the number of buttons, so the caller
    // must supply them all.
    std::copy(words, words + mask.size(), mask.begin());
    for (int i = 0; i < m_buttons.size(); ++i) {
        m_buttons.at(i)->setChecked(RemoteConfig::maskTest(mask, i));
        m_buttons.at(i)->update();
    }
    syncAllButton();
}

// The pointer leads into a member that the next call overwrites; copy the words to keep them.
const uint32_t *RecScheduleBox::checkedBits()
{
    m_mask.fill(0);
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttons.at(i)->isChecked())
            RemoteConfig::maskSet(m_mask, i);
    return m_mask.data();
}

int RecScheduleBox::checkedCount() const
{
    int n = 0;
    for (const DragPushButton *b : m_buttons)
        n += b->isChecked() ? 1 : 0;
    return n;
}

void RecScheduleBox::applyLimitToAllButton()
{
    if (m_count > kLimit)
        m_allButton->setEnabled(!m_limitToFour);
}

// Checked buttons stay as they are, so that the operator can still uncheck one to get below the
// limit.
void RecScheduleBox::setUncheckedEnabled(bool enabled)
{
    for (DragPushButton *b : std::as_const(m_buttons))
        if (!b->isChecked())
            b->setEnabled(enabled);
}

// Mode 0 clears and enables all buttons; mode 1 locks the unchecked ones if exactly kLimit are
// checked. Other modes do nothing.
void RecScheduleBox::updateLimitState(int mode)
{
    if (mode == 0) {
        for (DragPushButton *b : std::as_const(m_buttons)) {
            b->setEnabled(true);
            b->setChecked(false);
        }
    } else if (mode == 1 && checkedCount() == kLimit) {
        setUncheckedEnabled(false);
    }
}

void RecScheduleBox::setAllButtonChecked(bool checked)
{
    for (DragPushButton *b : std::as_const(m_buttons))
        b->setChecked(checked);
}

// Works from positions rather than from the widget under the pointer, because during a drag the
// moves keep going to the button first pressed. The result is -1 outside the buttons.
int RecScheduleBox::buttonAt(const QPoint &position) const
{
    if (m_count <= 0)
        return -1;
    const QPoint p = m_container->mapFrom(this, position);
    const double w = m_container->width();
    const double h = m_container->height();
    if (p.x() < 0 || p.x() > w || p.y() < 0 || p.y() > h)
        return -1;
    int index;
    if (!m_bChangeLine) {
        // A container 320 wide with 16 buttons gives 20 each, so x = 45 is index 2. At x = 320 the
        // result is 16, which the range check at the end turns into -1.
        index = int(p.x() / (w / m_count));
    } else {
        const int columns = qMin(m_count, kRowLength);
        const int rows = (m_count + kRowLength - 1) / kRowLength;
        const int column = int(p.x() / (w / columns));
        const int row = int(p.y() / (h / rows));
        if (column >= columns)
            return -1;
        index = column + columns * row;
    }
    return index >= 0 && index < m_count ? index : -1;
}

void RecScheduleBox::toggleUnderRule(int index)
{
    DragPushButton *b = m_buttons.at(index);
    // Stored even if the limit then refuses the toggle, so further moves on the same button do not
    // try again.
    m_lastIndex = index;
    // The count decides here, not the enabled state, since a drag can reach disabled buttons by
    // position. Reaching kLimit locks the unchecked buttons, and going back to kLimit - 1 frees
    // them.
    if (!m_limitToFour || checkedCount() < kLimit) {
        b->setChecked(!b->isChecked());
        if (m_limitToFour && checkedCount() == kLimit)
            setUncheckedEnabled(false);
    } else if (b->isChecked()) {
        b->setChecked(false);
        if (checkedCount() == kLimit - 1)
            setUncheckedEnabled(true);
    }
    syncAllButton();
}

void RecScheduleBox::syncAllButton()
{
    // Without the blocker, unchecking one button would toggle the all button off, and
    // setAllButtonChecked would then uncheck the rest.
    const QSignalBlocker blocker(m_allButton);
    m_allButton->setChecked(checkedCount() == m_buttons.size());
}

void RecScheduleBox::mousePressEvent(QMouseEvent *event)
{
    m_dragging = true;
    const int index = buttonAt(event->position().toPoint());
    if (index >= 0)
        toggleUnderRule(index);
    else
        syncAllButton();
    event->accept();
}

void RecScheduleBox::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    // A button toggles once on entry, not on each move within it. Leaving the strip keeps
    // m_lastIndex, so coming back to the same button does not toggle it again.
    const int index = buttonAt(event->position().toPoint());
    if (index >= 0 && index != m_lastIndex) {
        toggleUnderRule(index);
        event->accept();
    } else if (index >= 0) {
        event->accept();
    } else {
        event->ignore();
    }
}

void RecScheduleBox::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    // Nothing is reported while editArmed is off, as during a form fill.
    if (editArmed)
        RemoteConfig::reportEdit(this);
    event->accept();
}
