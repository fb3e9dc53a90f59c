/*
 * Fills a fixed 800 by 600 dialog page with one picture chosen by language. The setting is read
 * once, in the constructor, so a later change shows only in a newly built widget.
 */
#include "contactus.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

ContactUs::ContactUs(QWidget *parent)
    : Widget_DialogBase(parent)
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("ContactUs"));
    setFixedSize(800, 600);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setFixedSize(780, 580);
    verticalLayout->addWidget(m_label);

    const AppConfig *config = Model_ServiceLocator::config();
    // With no config the language counts as 1, which gives "contact_us".
    m_picture = pictureName(config ? config->languageCurrent.value() : 1u);
    m_label->setPixmap(QPixmap(Model_ServiceLocator::iconPath(m_picture)));
}

QString ContactUs::pictureName(uint languageCurrent)
{
    return languageCurrent == 1 ? QStringLiteral("contact_us") : QStringLiteral("contact_us_fre");
}
