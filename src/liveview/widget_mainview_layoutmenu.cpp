/*
 * Builds a fixed-size popup with a grid of layout buttons, driven by one table of names, icons and
 * texts. A button's position in that table decides its grid cell, its entry in m_buttons and the
 * slot it is connected to, and that slot emits the same position as the chosen index. Construction
 * takes two passes over the buttons, one to create and place them and one to connect them and set
 * icons, followed by the texts from the text table.
 */
#include "widget_mainview_layoutmenu.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"

#include <QGridLayout>
#include <QToolButton>

namespace {

struct ButtonSpec
{
    const char *objectName;
    const char *icon;
    const char *formText;
    int text; // 0: keeps the form text
};

// The order is the contract: entry i must match responses[i] in the constructor and the index that
// slot emits. Inserting an entry in the middle shifts the later indices for whoever receives
// currentIndexChanged.
constexpr ButtonSpec kSpecs[Widget_MainView_LayoutMenu::kButtons] = {
    {"m_pBtn1", "mainview-fullscreen_2", "1", 1602},   {"m_pBtn4", "mainview-layout4_2", "4", 1603},
    {"m_pBtn6", "mainview-layout6", "6", 1604},        {"m_pBtn8", "mainview-layout8", "8", 1605},
    {"m_pBtn9", "mainview-layout9", "9", 1606},        {"m_pBtn10", "mainview-layout10", "10", 1607},
    {"m_pBtn101", "mainview-layout10-1", "10", 0},     {"m_pBtn13", "mainview-layout13", "13", 1608},
    {"m_pBtn131", "mainview-layout13-1", "13", 0},     {"m_pBtn14", "mainview-layout14", "14", 1609},
    {"m_pBtn16", "mainview-layout16", "16", 1610},     {"m_pBtn17", "mainview-layout17", "17", 1611},
    {"m_pBtn19", "mainview-layout19", "19", 1612},     {"m_pBtn22", "mainview-layout22", "22", 1613},
    {"m_pBtn25", "mainview-layout25", "25", 1614},     {"m_pBtn32", "mainview-layout32", "32", 1615},
    {"m_pBtn64", "mainview-layout64", "64", 1616},     {"m_pBtn128", "mainview-layout128", "128", 1617},
};

constexpr int kColumns = 6;
constexpr int kWidth = 255;
constexpr int kHeight = 140;

} // namespace

Widget_MainView_LayoutMenu::Widget_MainView_LayoutMenu(QWidget *parent) : QFrame(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_MainView_LayoutMenu"));
    resize(kWidth, kHeight);
    setMinimumSize(kWidth, kHeight);
    setMaximumSize(kWidth, kHeight);
    setStyleSheet(QString());
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < kButtons; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kSpecs[i].objectName));
        b->setIconSize(QSize(24, 24));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setText(QString::fromLatin1(kSpecs[i].formText));
        if (i == 5)
            b->setStyleSheet(QString());
        // Fills row by row, six to a row: entry 8 goes to row 8 / 6 = 1, column 8 % 6 = 2, and the
        // 18 entries make three full rows.
        grid->addWidget(b, i / kColumns, i % kColumns);
        m_buttons[i] = b;
    }
    using Slot = void (Widget_MainView_LayoutMenu::*)();
    // Same order as kSpecs, because the loop below pairs button and slot by index alone.
    const Slot responses[kButtons] = {
        &Widget_MainView_LayoutMenu::layout1Response,   &Widget_MainView_LayoutMenu::layout4Response,
        &Widget_MainView_LayoutMenu::layout6Response,   &Widget_MainView_LayoutMenu::layout8Response,
        &Widget_MainView_LayoutMenu::layout9Response,   &Widget_MainView_LayoutMenu::layout10Response,
        &Widget_MainView_LayoutMenu::layout101Response, &Widget_MainView_LayoutMenu::layout13Response,
        &Widget_MainView_LayoutMenu::layout131Response, &Widget_MainView_LayoutMenu::layout14Response,
        &Widget_MainView_LayoutMenu::layout16Response,  &Widget_MainView_LayoutMenu::layout17Response,
        &Widget_MainView_LayoutMenu::layout19Response,  &Widget_MainView_LayoutMenu::layout22Response,
        &Widget_MainView_LayoutMenu::layout25Response,  &Widget_MainView_LayoutMenu::layout32Response,
        &Widget_MainView_LayoutMenu::layout64Response,  &Widget_MainView_LayoutMenu::layout128Response,
    };
    for (int i = 0; i < kButtons; ++i) {
        connect(m_buttons[i], &QToolButton::clicked, this, responses[i]);
        m_buttons[i]->setIcon(QIcon(Model_ServiceLocator::iconPath(QString::fromLatin1(kSpecs[i].icon))));
        // Replaces the individual names from the table with a shared one, so a button can
        // afterwards be told apart by its index but not by its object name.
        m_buttons[i]->setObjectName(QStringLiteral("toolbutton"));
    }
    // Stays open after a choice so the operator can try another; a click outside closes it.
    setWindowFlags(Qt::Popup);
    // The second 10 and 13 variants have text 0 and keep the plain number set in the first loop.
    for (int i = 0; i < kButtons; ++i)
        if (kSpecs[i].text)
            m_buttons[i]->setText(uiText(kSpecs[i].text));
}
