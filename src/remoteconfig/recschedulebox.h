#pragma once
// A strip of small numbered toggle buttons with an "all" button in front: channels, alarm
// outputs, hours. Buttons toggle by click or by dragging across them; the strip reports the
// selection as bit masks and can hold at most four buttons checked.
#include "changetracking.h"
#include "channelmask.h"

#include <QPushButton>
#include <QSize>
#include <QVector>

#include <memory>

class QGridLayout;
class QHBoxLayout;
class QStyle;

// A 20 x 20 checkable numbered button; the strip does all the toggling.
class DragPushButton : public QPushButton, public Status
{
    Q_OBJECT
public:
    explicit DragPushButton(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};

class RecScheduleBox : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxButtons = 256;
    static constexpr int kLimit = 4;
    static constexpr int kRowLength = 8;
    // Appended to a strip sheet whose checked colour is light (yellow, amber): the skin's light
    // text would vanish on it.
    static constexpr char kDarkCheckedText[] = " QPushButton:checked {color: black;}";

    RecScheduleBox(QWidget *parent, int count, bool changeLine);
    ~RecScheduleBox() override;

    void setButtonStyleSheet(const QString &sheet);
    void setAllButtonText(const QString &text);
    void setAllButtonWidth(int width);
    void hideAllButton();
    void setStartNumber(int number);
    void setButtonSize(int width, int height);
    void layoutButtons(int count);
    void setCheckedMask(uint32_t mask);
    void setCheckedBits(const uint32_t *words);
    const uint32_t *checkedBits();
    int checkedCount() const;
    void setLimitToFour(bool on) { m_limitToFour = on; }
    void applyLimitToAllButton();
    void updateLimitState(int mode);

    int count() const { return m_count; }
    DragPushButton *button(int index) const;
    PushButton *allButton() const { return m_allButton; }
    // Button under a point of the strip, -1 for none.
    int buttonAt(const QPoint &position) const;

public slots:
    void setAllButtonChecked(bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void createButtons(int count, const QString &sheet, bool sized);
    void toggleUnderRule(int index);
    void setUncheckedEnabled(bool enabled);
    void syncAllButton();

    bool m_limitToFour = false;
    QWidget *m_container = nullptr;
    QVector<DragPushButton *> m_buttons;
    PushButton *m_allButton = nullptr;
    QHBoxLayout *m_rowLayout = nullptr;
    QGridLayout *m_gridLayout = nullptr;
    QSize m_buttonSize{-1, -1};
    QString m_buttonSheet;
    int m_count = 0;
    int m_start = 0;
    int m_lastIndex = -1;
    bool m_dragging = false;
    bool m_bChangeLine = false;
    ZKChannelMask m_mask{};
    std::unique_ptr<QStyle> m_style;
};
