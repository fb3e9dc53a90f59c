/*
 * Joins a text field and an icon button into one strip and reports the field's text through
 * searchRequest when the button is clicked. The text is read at the moment of the click, so typing
 * alone sends nothing. What is searched, and how, is up to the receiver.
 */
#include "widget_searchbox.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int kInitialText = 1174;
}

Widget_SearchBox::Widget_SearchBox(QWidget *parent)
    : QFrame(parent)
    , m_searchEdt(new QLineEdit(this))
    , m_searchBtn(new QPushButton(this))
{
    setObjectName(QStringLiteral("Widget_SearchBox"));
    resize(205, 32);
    setMaximumHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    QFont f = font();
    f.setPointSize(13);
    setFont(f);

    auto *horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    m_searchEdt->setObjectName(QStringLiteral("searchEdt"));
    m_searchEdt->setMinimumHeight(25);
    m_searchEdt->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The stretch of 1 gives the field the extra width, so the button stays at the size its icon
    // needs.
    horizontalLayout->addWidget(m_searchEdt, 1);

    m_searchBtn->setObjectName(QStringLiteral("searchBtn"));
    m_searchBtn->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_searchBtn->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("serch"))));
    m_searchBtn->setIconSize(QSize(14, 14));
    horizontalLayout->addWidget(m_searchBtn);

    m_searchEdt->setText(uiText(kInitialText));
    connect(m_searchBtn, &QPushButton::clicked, this, &Widget_SearchBox::searchBtnClicked);
}

void Widget_SearchBox::searchBtnClicked()
{
    const QString text = m_searchEdt->text();
    // Only a completely empty field is held back; blanks count as text and are passed on
    // untrimmed.
    if (!text.isEmpty())
        emit searchRequest(text);
}
