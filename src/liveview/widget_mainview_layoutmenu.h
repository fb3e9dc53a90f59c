/*
 * Declares the popup that turns a click on one of its layout buttons into a single signal carrying
 * the layout's position. Each button has its own slot, and the slots differ only in the constant
 * they emit.
 */
#pragma once

#include <QFrame>

class QToolButton;

// The live page's popup of the 18 grid layouts; a click reports the layout's index.
class Widget_MainView_LayoutMenu : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kButtons = 18;
    explicit Widget_MainView_LayoutMenu(QWidget *parent = nullptr);
    // The index is not range-checked and must lie between 0 and kButtons - 1, which is 17.
    QToolButton *button(int index) const { return m_buttons[index]; }

signals:
    // Carries the position in the menu, not the number of tiles: the first 13 layout sends 7 and
    // its variant sends 8.
    void currentIndexChanged(int index);

private slots:
    void layout1Response() { emit currentIndexChanged(0); }
    void layout4Response() { emit currentIndexChanged(1); }
    void layout6Response() { emit currentIndexChanged(2); }
    void layout8Response() { emit currentIndexChanged(3); }
    void layout9Response() { emit currentIndexChanged(4); }
    void layout10Response() { emit currentIndexChanged(5); }
    void layout101Response() { emit currentIndexChanged(6); }
    void layout13Response() { emit currentIndexChanged(7); }
    void layout131Response() { emit currentIndexChanged(8); }
    void layout14Response() { emit currentIndexChanged(9); }
    void layout16Response() { emit currentIndexChanged(10); }
    void layout17Response() { emit currentIndexChanged(11); }
    void layout19Response() { emit currentIndexChanged(12); }
    void layout22Response() { emit currentIndexChanged(13); }
    void layout25Response() { emit currentIndexChanged(14); }
    void layout32Response() { emit currentIndexChanged(15); }
    void layout64Response() { emit currentIndexChanged(16); }
    void layout128Response() { emit currentIndexChanged(17); }

private:
    QToolButton *m_buttons[kButtons] = {};
};
